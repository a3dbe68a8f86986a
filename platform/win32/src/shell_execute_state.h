// Calls of the shell "open", recorded for the test driver.
#pragma once

#include <string>
#include <vector>

#include "win32/shell.h"

namespace win32::internal {

struct ShellExecuteRecord {
  bool ex;  // ShellExecuteExW
  HWND hwnd;
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  std::wstring directory;
  int show;
  ULONG mask;  // ShellExecuteExW's fMask
};

std::vector<ShellExecuteRecord> ShellExecuteRecords();
void ClearShellExecuteRecords();
// A result code (32 or below) that every call gives while set; 0 for none.
void SetShellExecuteFailure(int code);

}  // namespace win32::internal
