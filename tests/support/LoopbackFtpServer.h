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

struct FtpFaults {
  long cut_first_stor_after = -1;  // >= 0: the first STOR breaks off there (the server keeps those bytes, answers 426)
  bool cut_every_stor = false;     // with cut_first_stor_after: every STOR and APPE breaks off after that many bytes
  bool without_size = false;       // SIZE is an unknown command
};

class LoopbackFtpServer {
 public:
  // Throws when the server does not start.
  explicit LoopbackFtpServer(const std::vector<FtpAccount>& accounts, FtpFaults faults = FtpFaults());
  ~LoopbackFtpServer();
  LoopbackFtpServer(const LoopbackFtpServer&) = delete;
  LoopbackFtpServer& operator=(const LoopbackFtpServer&) = delete;

  int port() const { return m_port; }
  // The local folder the server serves as "/".
  const std::string& root() const { return m_root.path(); }
  // "ftp://<userinfo>@127.0.0.1:<port>" + path; userinfo is used as given (encode it yourself).
  std::string Url(const std::string& userinfo, const std::string& path) const;
  // The STOR and APPE commands the server received, in order.
  std::vector<std::string> UploadCommands() const;

 private:
  void Stop();

  TempDir m_root;
  TempDir m_work;  // the command log, outside the served folder
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  int m_port = 0;
};

}  // namespace test_support
