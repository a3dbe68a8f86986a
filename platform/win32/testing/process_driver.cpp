/*
 * Each scope sets one process-function hook in its constructor and undoes it in its destructor.
 * The minimum buffer goes back to 0, the refusal for the pid is replaced by one with access 0,
 * which matches no request, and the no-effect terminate flag is cleared.
 */
#include "win32/testing/process_driver.h"

#include "win32/src/process_list.h"

namespace win32::testing {

MinimumProcessBufferScope::MinimumProcessBufferScope(ULONG bytes) { process_internal::SetMinimumProcessBuffer(bytes); }
MinimumProcessBufferScope::~MinimumProcessBufferScope() { process_internal::SetMinimumProcessBuffer(0); }

}  // namespace win32::testing

namespace win32::testing {

// Only the pid is kept, since the undo needs no access mask.
RefusedProcessScope::RefusedProcessScope(DWORD pid, DWORD access) : pid_(pid) {
  process_internal::RefuseOpenProcess(pid, access);
}
RefusedProcessScope::~RefusedProcessScope() { process_internal::RefuseOpenProcess(pid_, 0); }

TerminateWithoutEffectScope::TerminateWithoutEffectScope(DWORD pid) : pid_(pid) {
  process_internal::SetTerminateWithoutEffect(pid, true);
}
TerminateWithoutEffectScope::~TerminateWithoutEffectScope() { process_internal::SetTerminateWithoutEffect(pid_, false); }

}  // namespace win32::testing
