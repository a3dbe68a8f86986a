// A hook of the stand-in, not part of the platform's API: processes that
// another stand-in plays inside this one (CEF's render processes). A window made on a thread while such a process's code runs
// belongs to it, and goes when it ends, as a real process's windows go
// with it: without messages, since none of its code runs any more.
#pragma once

#include <cstdint>

namespace win32 {

// A new id of a hosted process, never 0 and never given again.
uint64_t NewHostedProcess();

// While it lives, windows made on the calling thread belong to `process`
// (0: to this process itself).
class HostedProcessScope {
 public:
  explicit HostedProcessScope(uint64_t process);
  ~HostedProcessScope();
  HostedProcessScope(const HostedProcessScope&) = delete;
  HostedProcessScope& operator=(const HostedProcessScope&) = delete;

 private:
  uint64_t previous_;
};

// The windows of `process` go at once, with their children, timers and
// queued messages; no procedure is called.
void EndHostedProcess(uint64_t process);

}  // namespace win32
