// What the test driver reads of the mutexes.
#pragma once

#include <string>

namespace win32::internal {

// Open handles of this process on the named mutex.
int NamedMutexHandleCount(const std::wstring& name);

}  // namespace win32::internal
