/*
 * Provides a few shell and path helpers for a POSIX system through std::filesystem: file-name and
 * extension lookup, an existence check, the local application-data folder from XDG variables, and
 * SHFileOperationW limited to FO_COPY. A copy collects its sources, expanding wildcards with
 * FindFirstFileW, decides whether the target is a folder or a new name, checks every source
 * exists, then copies item by item with CopyItem. A process-wide counter set through
 * SetCopyFailureAfter makes the file copy after a given count fail.
 */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "internal.h"
#include "shell_copy_state.h"

namespace fs = std::filesystem;

namespace {

// Returns the part after the last separator that is not at the end, so "a/b/" gives "b/"; with no
// separator it is the whole path.
template <class C>
C* FindFileName(const C* path) {
  const C* name = path;
  for (const C* p = path; *p; ++p) {
    if ((*p == '/' || *p == '\\') && p[1]) name = p + 1;
  }
  return const_cast<C*>(name);
}

// The last dot of the final component counts, and a space after it cancels it: "x.tar.gz" gives
// ".gz", while "a.b/c" and "f.tx t" give the terminating NUL.
template <class C>
C* FindExtension(const C* path) {
  const C* dot = nullptr;
  const C* p = path;
  for (; *p; ++p) {
    if (*p == '/' || *p == '\\' || *p == ' ') {
      dot = nullptr;
    } else if (*p == '.') {
      dot = p;
    }
  }
  return const_cast<C*>(dot ? dot : p);
}

std::vector<std::wstring> SplitDoubleZero(LPCWSTR list) {
  std::vector<std::wstring> items;
  // A null list gives no items; the list ends at its first empty string.
  for (const wchar_t* p = list; p && *p; p += std::wcslen(p) + 1) items.emplace_back(p);
  return items;
}

DWORD CodeOf(const std::error_code& error, const fs::path& path) {
  return win32::internal::ErrorFromErrno(error.value(), path.string());
}

// -1 disables the failure; a count of n lets n files copy before the next one fails.
std::atomic<int> g_copies_before_failure{-1};

// Copies what lies at from to to; a folder with its content. Last-write times go along.
DWORD CopyItem(const fs::path& from, const fs::path& to) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(from, error);
  if (error) return CodeOf(error, from);
  // A link is copied as a link, replacing whatever was at the destination.
  if (fs::is_symlink(status)) {
    fs::remove(to, error);
    fs::copy_symlink(from, to, error);
  } else if (fs::is_directory(status)) {
    // An existing destination folder is not an error, so contents are merged into it.
    fs::create_directory(to, error);
    if (error) return CodeOf(error, to);
    for (const auto& entry : fs::directory_iterator(from, error)) {
      if (const DWORD code = CopyItem(entry.path(), to / entry.path().filename())) return code;
    }
  } else {
    // The driver's failure: the files before it stay copied.
    int left = g_copies_before_failure.load();
    // The compare-exchange loop lets concurrent copies each take one unit of the count. Negative
    // counts are never decremented and never fail.
    while (left > 0 && !g_copies_before_failure.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) return ERROR_WRITE_FAULT;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (!error) fs::last_write_time(to, fs::last_write_time(from, error), error);
  }
  return error ? CodeOf(error, to) : 0;
}

bool Contains(const fs::path& folder, const fs::path& path) {
  std::error_code error;
  const std::string f = fs::weakly_canonical(folder, error).string();
  const std::string p = fs::weakly_canonical(path, error).string();
  // The match must end on a component boundary: "/a/b" contains "/a/b/c" but not "/a/bc".
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

}  // namespace

namespace win32::internal {
void SetCopyFailureAfter(int files) { g_copies_before_failure = files; }
}  // namespace win32::internal

BOOL PathFileExistsW(LPCWSTR path) {
  if (path == nullptr) return FALSE;
  struct stat st;
  // stat follows links, so a dangling link reports FALSE.
  return ::stat(win32::internal::ToUtf8(path, std::wcslen(path)).c_str(), &st) == 0;
}

LPWSTR PathFindFileNameW(LPCWSTR path) { return FindFileName(path); }
LPWSTR PathFindExtensionW(LPCWSTR path) { return FindExtension(path); }
LPSTR PathFindExtensionA(LPCSTR path) { return FindExtension(path); }

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  // Only CSIDL_LOCAL_APPDATA is served, with or without CSIDL_FLAG_CREATE; the caller's buffer
  // must hold MAX_PATH characters.
  if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_LOCAL_APPDATA || path == nullptr) return E_INVALIDARG;
  std::string result;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home && data_home[0] == '/') {
    result = data_home;
  } else if (home && home[0] == '/') {
    result = std::string(home) + "/.local/share";
  } else {
    return E_FAIL;
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  std::error_code error;
  fs::create_directories(result, error);
  const std::wstring wide = win32::internal::FromUtf8(result);
  // Fails when the folder could not be made or does not fit in MAX_PATH with its NUL.
  if (!fs::is_directory(result, error) || wide.size() >= MAX_PATH) return E_FAIL;
  std::wcscpy(path, wide.c_str());
  return S_OK;
}

int SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
  if (operation == nullptr || operation->wFunc != FO_COPY) return ERROR_INVALID_PARAMETER;
  operation->fAnyOperationsAborted = FALSE;
  const std::vector<std::wstring> sources = SplitDoubleZero(operation->pFrom);
  const std::vector<std::wstring> targets = SplitDoubleZero(operation->pTo);
  // Exactly one target is accepted.
  if (sources.empty() || targets.size() != 1) return ERROR_INVALID_PARAMETER;

  // Wildcards in a source's last component select the matching entries.
  std::vector<fs::path> items;
  for (const auto& source : sources) {
    const std::wstring name = FindFileName(source.c_str());
    if (name.find_first_of(L"*?") == std::wstring::npos) {
      items.emplace_back(win32::internal::ToUtf8(source));
      continue;
    }
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(source.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    const fs::path folder = fs::path(win32::internal::ToUtf8(source)).parent_path();
    do {
      const std::wstring entry = data.cFileName;
      if (entry != L"." && entry != L"..") items.push_back(folder / win32::internal::ToUtf8(entry));
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }

  std::error_code error;
  const fs::path target = win32::internal::ToUtf8(targets[0]);
  const bool into_folder = fs::is_directory(target, error);
  const bool several = items.size() != 1 || sources.size() != 1 || items[0].filename() != fs::path(win32::internal::ToUtf8(sources[0])).filename();
  for (const auto& item : items) {
    // Every source is checked first, so one missing source means nothing is copied.
    if (!fs::exists(fs::symlink_status(item, error))) return ERROR_FILE_NOT_FOUND;
  }
  // Reached when every wildcard matched nothing.
  if (items.empty()) return ERROR_FILE_NOT_FOUND;
  if (several && !into_folder) {
    fs::create_directories(target, error);
    if (error) return static_cast<int>(CodeOf(error, target));
  }
  for (const auto& item : items) {
    // Into an existing folder an item keeps its name; else it takes the target's.
    const fs::path destination = (into_folder || several) ? target / item.filename() : target;
    // When the destination does not exist yet, equivalent reports false and the copy goes on.
    if (fs::equivalent(item, destination, error)) return DE_SAMEFILE;
    if (fs::is_directory(item) && Contains(item, destination)) return DE_DESTSUBTREE;
    // The first failure stops the operation; items copied before it stay in place.
    if (const DWORD code = CopyItem(item, destination)) return static_cast<int>(code);
  }
  return 0;
}
