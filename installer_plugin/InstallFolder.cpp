#include <windows.h>

#include "InstallFolder.h"

#include <psapi.h>

#include <vector>

#include "PluginStack.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

std::wstring ResolvedInstallFolder() {
  const std::wstring folder = InstallerVariable(nsis::INST_INSTDIR);
  if (folder.empty()) return {};
  HANDLE handle = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(handle);
  if (length == 0 || length >= buffer.size()) return {};
  return std::wstring(buffer.data(), length);
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // "/opt/app" holds "/opt/app/x", not "/opt/application"; "/" holds "/x".
  return IsSeparator(folder.back()) || IsSeparator(path[folder.size()]);
}

std::wstring GetProcessImagePath(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return {};
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameExW(process, nullptr, path, MAX_PATH);
  CloseHandle(process);
  // A path that fills the buffer may have been cut.
  if (length == 0 || length >= MAX_PATH - 1) return {};
  return std::wstring(path, length);
}

bool IsProcessInInstallFolder(DWORD pid) {
  return IsInsideFolder(GetProcessImagePath(pid), ResolvedInstallFolder());
}
