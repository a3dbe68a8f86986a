/*
 * Passes a mutex name to the internal count of this process's open handles on it.
 */
#include "win32/testing/sync_driver.h"

#include "win32/src/mutex_state.h"

namespace win32::testing {

int MutexHandleCount(const std::wstring& name) { return internal::NamedMutexHandleCount(name); }

}  // namespace win32::testing
