/*
 * Checks that secrets reach neither stderr nor glog. SecretScan matches secrets in a stream that
 * arrives in pieces, and keeps only a short tail between pieces so that a secret split across two
 * writes is still found. SecretWatch::SetUp adds a glog sink and points descriptor 2 at a pipe. A
 * reader thread drains that pipe, scans the bytes and passes them on to the saved stderr. TearDown
 * must follow SetUp: it restores descriptor 2, joins the reader, and then raises at most one gtest
 * failure per secret for each of the two sources.
 */
#include "SecretWatch.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace test_support {

void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                           "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"})
    ::unsetenv(name);
}

SecretScan::SecretScan(std::vector<std::string> secrets)
    : m_secrets(std::move(secrets)), m_seen(m_secrets.size(), false) {
  // The tail kept is the longest secret's length less one, enough for any secret that lacks only
  // its last byte. For example, "0ther" and "Secr3t" give 5.
  for (const auto& secret : m_secrets) m_keep = std::max(m_keep, secret.empty() ? 0 : secret.size() - 1);
}

void SecretScan::Feed(const char* data, size_t size) {
  m_text.append(data, size);
  for (size_t i = 0; i < m_secrets.size(); ++i)
    if (!m_seen[i] && m_text.find(m_secrets[i]) != std::string::npos) m_seen[i] = true;
  // The text is trimmed only after the search. With "Secr3t", feeding "a Sec" keeps "a Sec", and
  // then "r3t b" makes "a Secr3t b", which matches.
  if (m_text.size() > m_keep) m_text.erase(0, m_text.size() - m_keep);
}

// Looks at each glog record (from any thread) as it is written.
class SecretWatch::RecordWatch : public google::LogSink {
 public:
  explicit RecordWatch(const std::vector<std::string>& secrets) : m_secrets(secrets), m_seen(secrets.size(), false) {
    google::AddLogSink(this);
  }
  ~RecordWatch() override { google::RemoveLogSink(this); }

  using google::LogSink::send;
  // Any logging thread may call send, and several may call it at once, so the flags are guarded by
  // the mutex.
  void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&, const char* message,
            size_t message_len) override {
    const std::string text(message, message_len);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_secrets.size(); ++i)
      if (text.find(m_secrets[i]) != std::string::npos) m_seen[i] = true;
  }
  bool Seen(size_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen[index];
  }

 private:
  // This refers to the owning SecretWatch's m_secrets, which outlives the sink: SetUp creates the
  // sink and TearDown resets it.
  const std::vector<std::string>& m_secrets;
  mutable std::mutex m_mutex;
  std::vector<bool> m_seen;
};

// m_stderr is built from m_secrets after the move. This works only because m_secrets is declared
// before m_stderr.
SecretWatch::SecretWatch(std::vector<std::string> secrets) : m_secrets(std::move(secrets)), m_stderr(m_secrets) {}

SecretWatch::~SecretWatch() = default;

void SecretWatch::SetUp() {
  m_records = std::make_unique<RecordWatch>(m_secrets);
  int fds[2];
  // When the pipe cannot be made, stderr stays as it is and only glog records are checked.
  // TearDown then skips the restore, because m_reader is not joinable.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::fflush(stderr);
  // A close-on-exec copy of the real stderr at descriptor 3 or above lets the reader keep
  // forwarding after dup2 replaces descriptor 2.
  m_saved_stderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  ::dup2(fds[1], 2);
  ::close(fds[1]);
  m_pipe_read = fds[0];
  m_reader = std::thread([this] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(m_pipe_read, buf, sizeof buf)) > 0) {
      m_stderr.Feed(buf, static_cast<size_t>(n));
      (void)!::write(m_saved_stderr, buf, static_cast<size_t>(n));
    }
  });
}

void SecretWatch::TearDown() {
  if (m_reader.joinable()) {
    // Flushing here sends stdio output that is still buffered through the pipe, where it is
    // scanned before the pipe closes.
    std::fflush(stderr);
    ::dup2(m_saved_stderr, 2);  // closes the pipe's last write end: the reader sees its end
    // The reader updates m_stderr without a lock, so it must be joined before the flags are read.
    m_reader.join();
    ::close(m_pipe_read);
    ::close(m_saved_stderr);
  }
  for (size_t i = 0; i < m_secrets.size(); ++i) {
    EXPECT_FALSE(m_records->Seen(i)) << "a log record holds a secret";
    EXPECT_FALSE(m_stderr.Seen(i)) << "stderr holds a secret";
  }
  // Removing the sink stops glog from calling into the watch after the run.
  m_records.reset();
}

}  // namespace test_support
