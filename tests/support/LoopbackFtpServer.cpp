/*
 * Runs ftp_server.py under python3 as a child process, with its stdin and stdout on pipes, and
 * reads the port from the first line it prints. The server writes its command log into a separate
 * work folder, and UploadCommands reads that log back. Stop closes the server's input so that it
 * exits, then drains its output until the output ends. It kills the server only when the server is
 * still alive after that.
 */
#include "LoopbackFtpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace test_support {

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 10000;

// Reads from fd until the text holds a line break or the stream ends; bounded by timeout_ms.
std::string ReadLine(int fd, int timeout_ms) {
  std::string text;
  while (text.find('\n') == std::string::npos) {
    pollfd p = {fd, POLLIN, 0};
    // A timeout, a poll error or the end of stream stops the reading, so the text may hold one
    // line, several lines or none.
    if (::poll(&p, 1, timeout_ms) <= 0) break;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

LoopbackFtpServer::LoopbackFtpServer(const std::vector<FtpAccount>& accounts, FtpFaults faults) {
  std::vector<std::string> args = {"/usr/bin/python3", std::string(ZEL_TEST_SUPPORT_DIR) + "/ftp_server.py",
                                   "--root", m_root.path()};
  // Each account becomes "--account user password permissions" on the command line.
  for (const auto& a : accounts) args.insert(args.end(), {"--account", a.user, a.password, a.permissions});
  if (faults.cut_first_stor_after >= 0)
    args.insert(args.end(), {"--cut-first-stor", std::to_string(faults.cut_first_stor_after)});
  if (faults.cut_every_stor) args.push_back("--cut-every-stor");
  if (faults.without_size) args.push_back("--without-size");
  args.insert(args.end(), {"--command-log", m_work.File("commands")});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("ftp server: pipe");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("ftp server: pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipes are close-on-exec; the dup2 onto 0 and 1 gives the server its only inherited copies.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  m_stdin = in[1];
  m_stdout = out[0];
  std::string line = rc == 0 ? ReadLine(m_stdout, kStartTimeoutMs) : std::string();
  // A first line "PORT 2121" gives port 2121. Any other line, or none within 30 seconds, leaves
  // the port at 0, and then the constructor stops the server and throws.
  if (line.rfind("PORT ", 0) == 0) m_port = std::atoi(line.c_str() + 5);
  if (m_port <= 0) {
    Stop();
    throw std::runtime_error("ftp server did not start (is python3-pyftpdlib installed?)");
  }
}

LoopbackFtpServer::~LoopbackFtpServer() { Stop(); }

void LoopbackFtpServer::Stop() {
  if (m_stdin >= 0) ::close(m_stdin);  // the server exits when its input closes
  m_stdin = -1;
  if (m_pid > 0) {
    // Its output ends when it has exited; kill it when that takes too long.
    while (!ReadLine(m_stdout, kStopTimeoutMs).empty()) {
    }
    // WNOHANG returning 0 means the server is still running, so it is killed and then reaped.
    if (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }
  if (m_stdout >= 0) ::close(m_stdout);
  m_stdout = -1;
}

std::vector<std::string> LoopbackFtpServer::UploadCommands() const {
  std::vector<std::string> commands;
  const std::string text = ReadFileBytes(m_work.File("commands"));
  // Only newline-terminated lines are taken; a last line without a newline is left out.
  for (size_t pos = 0, end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
    commands.push_back(text.substr(pos, end - pos));
  return commands;
}

std::string LoopbackFtpServer::Url(const std::string& userinfo, const std::string& path) const {
  return "ftp://" + userinfo + "@127.0.0.1:" + std::to_string(m_port) + path;
}

}  // namespace test_support
