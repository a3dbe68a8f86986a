// The handle table of kernel objects (threads now; other kinds derive from
// KernelObject). WaitForSingleObject and CloseHandle work on every kind.
#pragma once

#include <memory>

#include "win32/base.h"

namespace win32::internal {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Called with the state lock held.
  virtual bool IsSignaled() const = 0;
};

// Enters the object under a new handle (never reused); takes the state lock.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// Null for an unknown or closed handle; the caller holds the state lock.
std::shared_ptr<KernelObject> FindHandleLocked(HANDLE handle);

}  // namespace win32::internal
