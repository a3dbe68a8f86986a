/*
 * Starts a helper program with its standard input and output on pipes, talks to it line by line,
 * and waits for or kills it. Wait closes the input first, so the helper sees end of input. The
 * destructor waits, and kills only when that wait does not end the child.
 */
#include "win32/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace win32::testing {
namespace {

int PidfdOpen(pid_t pid, unsigned flags) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags)); }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder) {
  int in[2], out[2];
  // The original pipe ends close on exec; the dup2 actions give the child copies at 0 and 1 that
  // stay open.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // When spawning fails pid_ is not set, and the other methods treat pid_ <= 0 as a child that has
  // already ended.
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = out[0];
  ::signal(SIGPIPE, SIG_IGN);  // a helper that ended must not end the test
}

ChildProcess::~ChildProcess() {
  if (Wait() == -1) Kill();
  if (output_ >= 0) ::close(output_);
}

bool ChildProcess::Send(const std::string& line) {
  const std::string text = line + "\n";
  return input_ >= 0 && ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string ChildProcess::ReadLine(int timeout_ms) {
  for (;;) {
    // Lines already buffered by earlier reads are handed out before reading more.
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    pollfd ready = {output_, POLLIN, 0};
    // A timeout, a closed pipe or a failed poll all give an empty string, just as an empty line
    // does.
    if (output_ < 0 || ::poll(&ready, 1, timeout_ms) != 1) return std::string();
    char chunk[256];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) return std::string();
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

int ChildProcess::Wait(int timeout_ms) {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  if (pid_ <= 0 || reaped_) return exit_code_;
  const int pidfd = PidfdOpen(pid_, 0);
  pollfd ended = {pidfd, POLLIN, 0};
  // Polling the pidfd lets the wait honour its timeout; waitpid below then reaps without blocking.
  if (pidfd < 0 || ::poll(&ended, 1, timeout_ms) != 1) {
    if (pidfd >= 0) ::close(pidfd);
    return -1;
  }
  ::close(pidfd);
  int status = 0;
  if (::waitpid(pid_, &status, 0) == pid_) {
    // A child ended by a signal reports 128 plus its number: SIGKILL (9) gives 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }
  reaped_ = true;
  return exit_code_;
}

bool ChildProcess::Ended() const {
  if (pid_ <= 0 || reaped_) return true;
  siginfo_t info = {};
  // WNOWAIT leaves the child unreaped, so a later Wait can still collect its status.
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  // Reaps the killed child and records its exit code.
  Wait();
}

}  // namespace win32::testing
