/*
 * Test-side controls over the recorded shell state. Two functions read and clear the log of
 * shell-execute calls. Two RAII scopes arm a failure code or a copy cutoff, and their destructors
 * disarm it.
 */
#include "win32/testing/shell_driver.h"

#include "win32/src/shell_copy_state.h"

namespace win32::testing {

std::vector<ShellExecuteCall> ShellExecuteLog() { return internal::ShellExecuteRecords(); }

void ClearShellExecuteLog() { internal::ClearShellExecuteRecords(); }

ShellExecuteFailureScope::ShellExecuteFailureScope(int code) { internal::SetShellExecuteFailure(code); }

// Destruction writes 0 rather than the earlier code, so an inner scope ending also ends any outer
// scope's failure.
ShellExecuteFailureScope::~ShellExecuteFailureScope() { internal::SetShellExecuteFailure(0); }

CopyFailureScope::CopyFailureScope(int files) { internal::SetCopyFailureAfter(files); }

CopyFailureScope::~CopyFailureScope() { internal::SetCopyFailureAfter(-1); }

}  // namespace win32::testing
