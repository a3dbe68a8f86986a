// The handle table of kernel objects (threads, processes, mutexes; other kinds
// derive from KernelObject). WaitForSingleObject and CloseHandle work on every
// kind. An object's destructor runs without the state lock.
#pragma once

#include <memory>

#include "win32/base.h"

namespace win32::internal {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Called with the state lock held.
  virtual bool IsSignaled() const = 0;
  // What a satisfied wait does to the object (a mutex becomes owned); true
  // when the wait is satisfied. Called with the state lock held.
  virtual bool AcquireLocked() { return IsSignaled(); }
  // The state changes outside this process's knowledge (another process):
  // waits look again every few milliseconds instead of waiting for a wake-up.
  virtual bool IsPolled() const { return false; }
  // Whether the handle has the right to wait (SYNCHRONIZE); with the state lock.
  virtual bool MayWaitLocked() const { return true; }
};

// Enters the object under a new handle (never reused); takes the state lock.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// Null for an unknown or closed handle; the caller holds the state lock.
std::shared_ptr<KernelObject> FindHandleLocked(HANDLE handle);

}  // namespace win32::internal
