#include "SecretWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "LogCapture.h"

namespace test_support {

void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                           "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"})
    ::unsetenv(name);
}

SecretWatch::SecretWatch(std::vector<std::string> secrets) : m_secrets(std::move(secrets)) {}

SecretWatch::~SecretWatch() = default;

void SecretWatch::SetUp() {
  m_records = std::make_unique<LogCapture>();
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
  const std::string records = m_records->AllText();
  m_records.reset();
  for (const auto& secret : m_secrets) {
    EXPECT_EQ(records.find(secret), std::string::npos) << "a log record holds a secret";
    EXPECT_EQ(m_stderr_text.find(secret), std::string::npos) << "stderr holds a secret";
  }
}

}  // namespace test_support
