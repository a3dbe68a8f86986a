#include "SecretWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <glog/logging.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace test_support {

void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                           "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"})
    ::unsetenv(name);
}

class SecretWatch::Sink : public google::LogSink {
 public:
  using google::LogSink::send;
  void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&, const char* message,
            size_t length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.append(message, length).append("\n");
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
  }

 private:
  std::mutex m_mutex;
  std::string m_text;
};

SecretWatch::SecretWatch(std::vector<std::string> secrets) : m_secrets(std::move(secrets)) {}

SecretWatch::~SecretWatch() { delete m_sink; }

void SecretWatch::SetUp() {
  m_sink = new Sink;
  google::AddLogSink(m_sink);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::fflush(stderr);
  m_saved_stderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  ::dup2(fds[1], 2);
  ::close(fds[1]);
  m_pipe_read = fds[0];
  m_reader = std::thread([this] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(m_pipe_read, buf, sizeof buf)) > 0) {
      m_stderr_text.append(buf, static_cast<size_t>(n));
      (void)!::write(m_saved_stderr, buf, static_cast<size_t>(n));
    }
  });
}

void SecretWatch::TearDown() {
  if (m_reader.joinable()) {
    std::fflush(stderr);
    ::dup2(m_saved_stderr, 2);  // closes the pipe's last write end: the reader sees its end
    m_reader.join();
    ::close(m_pipe_read);
    ::close(m_saved_stderr);
  }
  google::RemoveLogSink(m_sink);
  const std::string records = m_sink->Text();
  for (const auto& secret : m_secrets) {
    EXPECT_EQ(records.find(secret), std::string::npos) << "a log record holds a secret";
    EXPECT_EQ(m_stderr_text.find(secret), std::string::npos) << "stderr holds a secret";
  }
}

}  // namespace test_support
