// Kernel-object handles: one table for every object that CloseHandle closes.
#pragma once

#include <memory>

#include "win32/base.h"

namespace win32 {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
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
