/*
 * Starts a program with posix_spawn, with its standard output on a pipe, and follows it through a
 * pidfd. Start must succeed before anything else does work. ReadLine collects output lines against
 * one deadline. Wait polls the pidfd before reaping with waitpid and caches the status. Ended
 * checks for an exit without reaping, and Kill (also run by the destructor) sends SIGKILL and
 * reaps a child that Wait has not yet collected.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace test_support {
namespace {

int PidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) Kill();
  if (pidfd_ >= 0) ::close(pidfd_);
  if (out_ >= 0) ::close(out_);
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& arguments,
                         const std::string& folder) {
  int pipe_fds[2];
  // Both ends close on exec; the dup2 action gives the child a stdout without that flag, so the
  // child keeps only its standard output.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> texts = {path};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with no signal blocked, whatever this thread blocks.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int spawned = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    pid_ = -1;
    return false;
  }
  out_ = pipe_fds[0];
  pidfd_ = PidFd(pid_);
  return true;
}

bool ChildProcess::ReadLine(std::string* line, int timeout_ms) {
  // One deadline serves the whole call: with 10000 ms and 3000 ms already spent on a partial line,
  // the next poll gets about 7000 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      *line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return true;
    }
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[512];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of stream returns false even when buffered_ holds text without a newline; that text
    // stays buffered.
    if (n <= 0) return false;
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

int ChildProcess::Wait(int timeout_ms) {
  if (reaped_) return status_;
  if (pid_ <= 0) return -1;
  pollfd p{pidfd_, POLLIN, 0};
  // Without a pidfd (pidfd_open failed) there is no timed wait, and the waitpid below blocks until
  // the child ends.
  if (pidfd_ >= 0) {
    int ready;
    do {
      ready = ::poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return -1;
  }
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return -1;
  reaped_ = true;
  // Exit code 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137; any other state gives
  // -1.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return status_;
}

bool ChildProcess::Ended() const {
  if (reaped_) return true;
  if (pid_ <= 0) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child unreaped, so a later Wait still gets its status.
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  Wait(10000);
}

}  // namespace test_support
