// ShellExecuteW and ShellExecuteExW: the record of each call, then the
// shell's answer for its target.
#include <mutex>

#include "internal.h"
#include "shell_execute_state.h"
#include "win32/error.h"
#include "win32/file.h"

namespace win32::internal {
namespace {

struct Shell {
  std::mutex mutex;
  std::vector<ShellExecuteRecord> records;
  int failure = 0;
};

Shell& ShellState() {
  static Shell* shell = new Shell;
  return *shell;
}

constexpr int kSuccess = 42;  // any value above 32

std::wstring Text(LPCWSTR text) { return text ? text : L""; }

// Records the call; returns the failure the driver set, else 0.
int Record(ShellExecuteRecord record) {
  Shell& shell = ShellState();
  std::lock_guard<std::mutex> lock(shell.mutex);
  shell.records.push_back(std::move(record));
  return shell.failure;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash == 0 ? 1 : slash);
}

// What the shell answers for the verb and target; sets the last error on failure.
int Open(const std::wstring& verb, const std::wstring& file) {
  if (!verb.empty() && verb != L"open" && verb != L"runas" && verb != L"explore") {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  if (file.find(L"://") != std::wstring::npos) return kSuccess;
  if (Exists(file)) return kSuccess;
  if (Exists(FolderOf(file))) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  SetLastError(ERROR_PATH_NOT_FOUND);
  return SE_ERR_PNF;
}

DWORD ErrorOf(int code) {
  switch (code) {
    case SE_ERR_FNF:
      return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
      return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
      return ERROR_ACCESS_DENIED;
    case SE_ERR_OOM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_NO_ASSOCIATION;
  }
}

// The failure the driver set, or the shell's answer.
int Execute(ShellExecuteRecord record) {
  const std::wstring verb = record.verb;
  const std::wstring file = record.file;
  if (const int failure = Record(std::move(record))) {
    SetLastError(ErrorOf(failure));
    return failure;
  }
  return Open(verb, file);
}

}  // namespace

std::vector<ShellExecuteRecord> ShellExecuteRecords() {
  std::lock_guard<std::mutex> lock(ShellState().mutex);
  return ShellState().records;
}

void ClearShellExecuteRecords() {
  std::lock_guard<std::mutex> lock(ShellState().mutex);
  ShellState().records.clear();
}

void SetShellExecuteFailure(int code) {
  std::lock_guard<std::mutex> lock(ShellState().mutex);
  ShellState().failure = code;
}

}  // namespace win32::internal

using namespace win32::internal;

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd) {
  const int code = Execute({false, hwnd, Text(lpOperation), Text(lpFile), Text(lpParameters), Text(lpDirectory),
                            nShowCmd, SEE_MASK_DEFAULT});
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(code));
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW pExecInfo) {
  if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SHELLEXECUTEINFOW& info = *pExecInfo;
  const int code = Execute({true, info.hwnd, Text(info.lpVerb), Text(info.lpFile), Text(info.lpParameters),
                            Text(info.lpDirectory), info.nShow, info.fMask});
  info.hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(code));
  info.hProcess = nullptr;
  return code > 32 ? TRUE : FALSE;
}
