// A real FTP server (pyftpdlib under Debian's python) on 127.0.0.1 with an
// ephemeral port, serving a fresh temporary folder, for tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "TempDir.h"

namespace test_support {

struct FtpAccount {
  std::string user;
  std::string password;
  std::string permissions = "elradfmwMT";  // pyftpdlib letters; "elr" is read-only
};

class LoopbackFtpServer {
 public:
  // cut_first_stor_after >= 0 breaks off the first STOR after that many bytes
  // (the server keeps them and answers 426). Throws when the server does not start.
  explicit LoopbackFtpServer(const std::vector<FtpAccount>& accounts, long cut_first_stor_after = -1);
  ~LoopbackFtpServer();
  LoopbackFtpServer(const LoopbackFtpServer&) = delete;
  LoopbackFtpServer& operator=(const LoopbackFtpServer&) = delete;

  int port() const { return m_port; }
  // The local folder the server serves as "/".
  const std::string& root() const { return m_root.path(); }
  // "ftp://<userinfo>@127.0.0.1:<port>" + path; userinfo is used as given (encode it yourself).
  std::string Url(const std::string& userinfo, const std::string& path) const;

 private:
  void Stop();

  TempDir m_root;
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  int m_port = 0;
};

}  // namespace test_support
