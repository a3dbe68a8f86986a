// Process kernel objects over pidfds. A process is our child (started here:
// reaped once it has ended, no zombie stays) or another process (only
// watched). Other stand-ins enter handles with the functions below.
#pragma once

#include <sys/types.h>

#include <memory>

#include "handles.h"

namespace win32::internal {

class ProcessObject : public KernelObject {
 public:
  // Takes the pidfd over.
  ProcessObject(pid_t pid, int pidfd, bool child);
  ~ProcessObject() override;
  ProcessObject(const ProcessObject&) = delete;
  ProcessObject& operator=(const ProcessObject&) = delete;

  // Ended (a child is reaped here); with the state lock.
  bool IsSignaled() const override;
  bool IsPolled() const override { return true; }
  bool MayWaitLocked() const override { return (access_ & 0x00100000L) != 0; }  // SYNCHRONIZE

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  // STILL_ACTIVE while running; with the state lock.
  DWORD ExitCodeLocked() const;
  // The code that a later end by a signal reports (TerminateProcess); with the state lock.
  void SetTerminationCodeLocked(DWORD code);
  // Rights of the handle (OpenProcess asks for some; the others have all); with the state lock.
  DWORD AccessLocked() const { return access_; }
  void SetAccessLocked(DWORD access) { access_ = access; }

 private:
  const pid_t pid_;
  const int pidfd_;
  const bool child_;
  // Guarded by the state lock.
  mutable bool ended_ = false;
  mutable DWORD exit_code_ = 0;
  bool termination_code_set_ = false;
  DWORD termination_code_ = 0;
  DWORD access_ = 0x001FFFFF;  // PROCESS_ALL_ACCESS
};

// A new handle on our child `pid`; null with the last error when no pidfd can be had.
HANDLE AddChildProcessHandle(pid_t pid);
// A new handle on another process; null with ERROR_INVALID_PARAMETER when it does not exist.
HANDLE AddProcessHandle(pid_t pid);
// Null (last error ERROR_INVALID_HANDLE) unless the handle is a process; with the state lock.
std::shared_ptr<ProcessObject> FindProcessLocked(HANDLE handle);

}  // namespace win32::internal
