// Test driver: the process functions' test hooks.
#pragma once

#include "win32/base.h"

namespace win32::testing {

// NtQuerySystemInformation asks for at least this many bytes while the scope lives.
class MinimumProcessBufferScope {
 public:
  explicit MinimumProcessBufferScope(ULONG bytes);
  ~MinimumProcessBufferScope();
  MinimumProcessBufferScope(const MinimumProcessBufferScope&) = delete;
  MinimumProcessBufferScope& operator=(const MinimumProcessBufferScope&) = delete;
};

}  // namespace win32::testing
