/*
 * Process kernel objects built on Linux pidfds. IsSignaled polls the pidfd to learn whether the
 * process has ended. For our own children it then reaps the process with waitid and turns the wait
 * status into an exit code; for other processes the code is the one TerminateProcess set, or 0.
 * The destructor hands a child that is still running to a detached thread, which waits for it and
 * then closes the pidfd. GetExitCodeProcess and GetProcessId look up handles under the state lock.
 */
#include "process_object.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "sync.h"
#include "win32/error.h"
#include "win32/thread.h"

namespace win32::internal {
namespace {

int PidfdOpen(pid_t pid, unsigned flags) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags)); }

bool HasEnded(int pidfd) {
  pollfd ready = {pidfd, POLLIN, 0};
  // A pidfd becomes readable once its process has ended; the zero timeout keeps the poll from ever
  // blocking.
  return ::poll(&ready, 1, 0) == 1;
}

// Waits for the child to end and reaps it; on a thread of its own when it still runs.
void ReapLater(int pidfd) {
  auto reap = [pidfd] {
    siginfo_t info = {};
    // A blocking wait that is retried when a signal interrupts it; the pidfd is closed only after
    // the wait.
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
  };
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    ::close(pidfd);  // no thread: the child stays a zombie until this process ends
  }
}

}  // namespace

ProcessObject::ProcessObject(pid_t pid, int pidfd, bool child) : pid_(pid), pidfd_(pidfd), child_(child) {}

// The last reference: nothing else reads the state any more.
ProcessObject::~ProcessObject() {
  // Updates ended_ first, so a child that has already ended is reaped here and only a child that
  // is still running goes to ReapLater.
  IsSignaled();
  if (child_ && !ended_) {
    ReapLater(pidfd_);
  } else {
    ::close(pidfd_);
  }
}

bool ProcessObject::IsSignaled() const {
  // Once ended_ is set, the cached exit code is reused and waitid is not called again.
  if (ended_ || !HasEnded(pidfd_)) return ended_;
  ended_ = true;
  if (!child_) {
    // A process that is not our child cannot be waited on. Its code is the TerminateProcess code
    // if one was set, otherwise the default 0.
    exit_code_ = termination_code_;
    return true;
  }
  siginfo_t info = {};
  int result;
  // The pidfd is already readable, so WNOHANG collects the status without blocking.
  while ((result = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG)) < 0 && errno == EINTR) {
  }
  // A normal exit reports its status: exit(3) gives 3.
  if (result == 0 && info.si_code == CLD_EXITED) {
    exit_code_ = static_cast<DWORD>(info.si_status);
  } else if (result == 0 && info.si_pid != 0) {
    // Ended by a signal: the code TerminateProcess gave, else 128 + the signal as shells report it.
    exit_code_ = termination_code_set_ ? termination_code_ : 128 + static_cast<DWORD>(info.si_status);
  }
  return true;
}

// STILL_ACTIVE is returned until IsSignaled sees the end of the process.
DWORD ProcessObject::ExitCodeLocked() const { return IsSignaled() ? exit_code_ : STILL_ACTIVE; }

void ProcessObject::SetTerminationCodeLocked(DWORD code) {
  termination_code_set_ = true;
  termination_code_ = code;
}

HANDLE AddChildProcessHandle(pid_t pid) {
  const int pidfd = PidfdOpen(pid, 0);
  if (pidfd < 0) {
    // Running out of file descriptors maps to ERROR_TOO_MANY_OPEN_FILES; every other failure, such
    // as a pid that no longer exists, maps to ERROR_INVALID_PARAMETER.
    SetLastError(errno == EMFILE || errno == ENFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return AddHandle(std::make_shared<ProcessObject>(pid, pidfd, true));
}

HANDLE AddProcessHandle(pid_t pid) {
  // Pids of zero or less get no syscall at all.
  const int pidfd = pid > 0 ? PidfdOpen(pid, 0) : -1;
  if (pidfd < 0) {
    SetLastError(errno == EMFILE || errno == ENFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return AddHandle(std::make_shared<ProcessObject>(pid, pidfd, false));
}

std::shared_ptr<ProcessObject> FindProcessLocked(HANDLE handle) {
  auto process = std::dynamic_pointer_cast<ProcessObject>(FindHandleLocked(handle));
  if (!process) SetLastError(ERROR_INVALID_HANDLE);
  return process;
}

}  // namespace win32::internal

using namespace win32::internal;

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  std::shared_ptr<ProcessObject> process;  // released after the lock
  std::lock_guard<std::mutex> lock(StateMutex());
  process = FindProcessLocked(hProcess);
  if (!process || !lpExitCode) {
    // A null output pointer sets ERROR_INVALID_PARAMETER; for a bad handle, FindProcessLocked has
    // already set the error.
    if (process) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = process->ExitCodeLocked();
  return TRUE;
}

DWORD GetProcessId(HANDLE Process) {
  std::shared_ptr<ProcessObject> process;  // released after the lock
  std::lock_guard<std::mutex> lock(StateMutex());
  process = FindProcessLocked(Process);
  // Returns 0 for a handle that is not a process.
  return process ? static_cast<DWORD>(process->pid()) : 0;
}
