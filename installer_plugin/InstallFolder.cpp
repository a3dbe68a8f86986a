/*
 * Tests whether a process's executable lies under the installer's $INSTDIR. The folder is opened
 * and resolved to its final path, both paths lose any long-path prefix, and a prefix match must
 * end at a separator. The folder is resolved again on every call.
 */
#include "InstallFolder.h"

#include <windows.h>
#include <psapi.h>

#include <iterator>
#include <vector>

#include "PluginStack.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

constexpr wchar_t kLongPathPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::wstring ResolvedInstallFolder() {
  const std::wstring folder = InstallerVariable(nsis::INST_INSTDIR);
  if (folder.empty()) return {};
  // Opening with no access rights and FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened just
  // to read its final path.
  HANDLE handle = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  // Too small a buffer makes the call return the size needed, terminator included. A 300-character
  // path returns 301, the buffer grows to 301, and the second call returns 300.
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(handle);
  if (length == 0 || length >= buffer.size()) return {};
  return WithoutLongPathPrefix(std::wstring(buffer.data(), length));
}

std::wstring WithoutLongPathPrefix(const std::wstring& path) {
  // The UNC prefix is tested first because it begins with the plain one; std::size counts the
  // terminator, hence the -1.
  if (StartsWith(path, kLongUncPrefix)) return L"\\\\" + path.substr(std::size(kLongUncPrefix) - 1);
  if (StartsWith(path, kLongPathPrefix)) return path.substr(std::size(kLongPathPrefix) - 1);
  return path;
}

bool IsInsideFolder(const std::wstring& full_path, const std::wstring& full_folder, bool ignoreCase) {
  const std::wstring path = WithoutLongPathPrefix(full_path);
  const std::wstring folder = WithoutLongPathPrefix(full_folder);
  // A path no longer than the folder, the folder itself included, is never inside it.
  if (folder.empty() || path.size() <= folder.size()) return false;
  const std::wstring start = path.substr(0, folder.size());
  if (ignoreCase ? lstrcmpiW(start.c_str(), folder.c_str()) != 0 : start != folder) return false;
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
