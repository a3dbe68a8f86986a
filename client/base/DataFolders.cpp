/*
 * Names the per-user data folder and the paths inside it; each call derives the folder again and
 * creates it, so a deleted folder comes back.
 */
#include "base/DataFolders.h"

#include <shlobj.h>
#include <windows.h>

#include "base/common/PathUtil.h"

std::wstring GetAppDataDir() {
  wchar_t local[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local))) return L"";
  const std::wstring path = JoinPath(local, L"Kestrel/ZEL/");
  CreateDirectoryRecursive(path);
  // Success is judged by whether the folder exists afterwards, so an existing folder counts
  // whatever CreateDirectoryRecursive reported.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ? path : L"";
}

std::wstring GetDataSubDir(const std::wstring& name) {
  const std::wstring folder = GetAppDataDir();
  if (folder.empty()) return L"";
  const std::wstring path = JoinPath(folder, name);
  return CreateDirectoryRecursive(path) ? path : L"";
}

std::wstring GetIniPath() { return JoinPath(GetAppDataDir(), L"zel.ini"); }

std::wstring GetGroupTaskIniPath() { return JoinPath(GetAppDataDir(), L"group-task.ini"); }
