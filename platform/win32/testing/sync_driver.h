// Test driver: the mutexes of this process.
#pragma once

#include <string>

namespace win32::testing {

// Open handles of this process on the named mutex.
int MutexHandleCount(const std::wstring& name);

}  // namespace win32::testing
