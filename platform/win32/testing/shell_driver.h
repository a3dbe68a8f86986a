// Test driver: what the program handed to the shell.
#pragma once

#include <vector>

#include "win32/src/shell_execute_state.h"

namespace win32::testing {

using ShellExecuteCall = internal::ShellExecuteRecord;

// Every ShellExecuteW and ShellExecuteExW call, in order.
std::vector<ShellExecuteCall> ShellExecuteLog();
void ClearShellExecuteLog();

// Every call fails with `code` (32 or below, e.g. SE_ERR_ACCESSDENIED) while the scope lives.
class ShellExecuteFailureScope {
 public:
  explicit ShellExecuteFailureScope(int code);
  ~ShellExecuteFailureScope();
  ShellExecuteFailureScope(const ShellExecuteFailureScope&) = delete;
  ShellExecuteFailureScope& operator=(const ShellExecuteFailureScope&) = delete;
};

// SHFileOperationW FO_COPY copies `files` files and then fails with
// ERROR_WRITE_FAULT, leaving those copied, while the scope lives (any thread).
class CopyFailureScope {
 public:
  explicit CopyFailureScope(int files);
  ~CopyFailureScope();
  CopyFailureScope(const CopyFailureScope&) = delete;
  CopyFailureScope& operator=(const CopyFailureScope&) = delete;
};

}  // namespace win32::testing
