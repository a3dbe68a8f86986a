/*
 * Picks the client folder to start: ListSubfolders lists the directories directly under a folder
 * with the Win32 find calls, and FindNewestVersionFolder keeps the one named by a four-part
 * version that compares greatest.
 */
#include "VersionFolders.h"

#include <windows.h>

#include "base/common/PathUtil.h"
#include "base/common/Version.h"

std::vector<std::wstring> ListSubfolders(const std::wstring& folder, bool fullPaths) {
  std::vector<std::wstring> names;
  // The folder with one trailing separator; empty stays empty.
  const std::wstring prefix = JoinPath(folder, std::wstring());
  // Without this the search pattern would be a bare "*.*", which searches the current directory.
  if (prefix.empty()) return names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((prefix + L"*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
    names.push_back(fullPaths ? prefix + name : name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::wstring FindNewestVersionFolder(const std::wstring& folder) {
  std::wstring best;
  std::wstring best_version;
  for (const std::wstring& path : ListSubfolders(folder, true)) {
    const std::wstring version = GetLastPathComponent(path);
    if (!IsFourPartVersion(version)) continue;
    // The first valid folder is taken outright; on a tie, the folder enumerated first is kept.
    if (best.empty() || CompareVersions(version, best_version) > 0) {
      best = path;
      best_version = version;
    }
  }
  return best;
}
