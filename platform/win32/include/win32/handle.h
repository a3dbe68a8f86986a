// Kernel-object handles: one table for every object that CloseHandle closes
// (files here; other parts of the stand-in add their own kinds).
#pragma once

#include <memory>

#include "win32/base.h"

BOOL CloseHandle(HANDLE object);

namespace win32 {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // False for handles that have their own close call (FindClose).
  virtual bool ClosedByCloseHandle() const { return true; }
};

namespace handle_internal {
// Handle values are never reused and are never 0 or INVALID_HANDLE_VALUE.
HANDLE Insert(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> Find(HANDLE handle);
template <class T>
std::shared_ptr<T> FindAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(Find(handle));
}
std::shared_ptr<KernelObject> Remove(HANDLE handle);
}  // namespace handle_internal

}  // namespace win32
