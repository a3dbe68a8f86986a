#include "win32/testing/shell_driver.h"


namespace win32::testing {

std::vector<ShellExecuteCall> ShellExecuteLog() { return internal::ShellExecuteRecords(); }

void ClearShellExecuteLog() { internal::ClearShellExecuteRecords(); }

ShellExecuteFailureScope::ShellExecuteFailureScope(int code) { internal::SetShellExecuteFailure(code); }

ShellExecuteFailureScope::~ShellExecuteFailureScope() { internal::SetShellExecuteFailure(0); }

}  // namespace win32::testing
