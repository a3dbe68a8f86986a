/*
 * Splits and joins native paths that may use either '/' or '\', locates a file in the folder above
 * the program's own folder, and creates, copies and deletes folders. The splitting helpers keep
 * the trailing separator, so their results can be passed straight to JoinPath. FindInExeParentDir
 * chains GetModuleDirectory, GetUpperDirectory and JoinPath, and yields an empty string when any
 * step does. DeleteDirectory recurses into sub-folders and reports the first Win32 error it meets.
 */
#include "base/common/PathUtil.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"/\\"); }

}  // namespace

std::wstring GetLastPathComponent(const std::wstring& path) {
  const size_t at = LastSeparator(path);
  // "C:/a/b.txt" gives "b.txt"; "C:/a/" gives an empty string.
  return at == std::wstring::npos ? std::wstring() : path.substr(at + 1);
}

std::wstring GetParentDirectory(const std::wstring& path) {
  const size_t at = LastSeparator(path);
  // The separator is kept: "C:/a/b" gives "C:/a/".
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at + 1);
}

std::wstring GetModuleDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return GetParentDirectory(std::wstring(path, length));
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return std::wstring();
  // Only the folder's end is checked, so a name that starts with a separator still produces a
  // doubled one.
  if (IsSeparator(folder.back())) return folder + name;
  return folder + L"/" + name;
}

std::wstring GetUpperDirectory(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  std::wstring trimmed = path;
  // Only one separator is dropped: "C:/a/b/" gives "C:/a/", but "C:/a/b//" gives "C:/a/b/".
  if (IsSeparator(trimmed.back())) trimmed.pop_back();
  return GetParentDirectory(trimmed);
}

std::wstring FindInExeParentDir(const std::wstring& name) {
  // For a program at "C:/app/1.0/Client.exe", this checks "C:/app/" plus name.
  const std::wstring path = JoinPath(GetUpperDirectory(GetModuleDirectory()), name);
  if (path.empty() || !PathFileExistsW(path.c_str())) return std::wstring();
  return path;
}

bool CreateDirectoryRecursive(const std::wstring& path) {
  if (path.size() < 2) return false;
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  std::wstring full = path;
  // The added separator makes the loop below also create the last component.
  if (!IsSeparator(full.back())) full += L'/';
  for (size_t i = 0; i < full.size(); ++i) {
    if (!IsSeparator(full[i])) continue;
    const std::wstring prefix = full.substr(0, i + 1);
    const DWORD attributes = GetFileAttributesW(prefix.c_str());
    // Prefixes that already exist as folders, such as "C:/", are skipped; a prefix that exists as
    // a file reaches CreateDirectoryW, which fails and returns false.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (!CreateDirectoryW(prefix.c_str(), nullptr)) return false;
  }
  return true;
}

bool CopyFolder(const std::wstring& from, const std::wstring& to) {
  // Both lists end with two zeros.
  const std::wstring from_list = from + L'\0';
  const std::wstring to_list = to + L'\0';
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_COPY;
  operation.pFrom = from_list.c_str();
  operation.pTo = to_list.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  return SHFileOperationW(&operation) == 0;
}

DWORD DeleteDirectory(const std::wstring& path, bool recursive) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A symbolic link goes by itself; its target is never entered.
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    return removed ? 0 : GetLastError();
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"/*.*").c_str(), &data);
  // A folder that cannot be listed, including one that does not exist, counts as success.
  if (find == INVALID_HANDLE_VALUE) return 0;
  bool kept_subfolder = false;
  DWORD result = 0;
  for (;;) {
    // This also skips "." and "..".
    if (data.cFileName[0] != L'.') {
      const std::wstring full = path + L"/" + data.cFileName;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (recursive) {
          // The first failure inside a sub-folder stops the whole scan; whatever was deleted
          // before it stays deleted.
          result = DeleteDirectory(full, true);
          if (result != 0) break;
        } else {
          kept_subfolder = true;
        }
      } else if (!SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL) || !DeleteFileW(full.c_str())) {
        result = GetLastError();
        break;
      }
    }
    if (!FindNextFileW(find, &data)) {
      const DWORD error = GetLastError();
      if (error != ERROR_NO_MORE_FILES) {
        result = error;
      } else if (!kept_subfolder) {
        if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) || !RemoveDirectoryW(path.c_str())) {
          result = GetLastError();
        }
      }
      break;
    }
  }
  FindClose(find);
  return result;
}
