#include "win32/testing/process_driver.h"

#include "win32/src/process_list.h"

namespace win32::testing {

MinimumProcessBufferScope::MinimumProcessBufferScope(ULONG bytes) { process_internal::SetMinimumProcessBuffer(bytes); }
MinimumProcessBufferScope::~MinimumProcessBufferScope() { process_internal::SetMinimumProcessBuffer(0); }

}  // namespace win32::testing
