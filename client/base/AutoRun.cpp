/*
 * Turns start-with-Windows on or off through the current user's Run key and reads the launcher
 * path stored under the program's own key. SetAutoRun and IsAutoRunEnabled share one value name;
 * GetLauncherPath builds on ReadRegisteredExePath and adds a check that the file exists.
 */
#include "base/AutoRun.h"

#include <shlwapi.h>
#include <windows.h>

#include <vector>

#include "base/common/PathUtil.h"
#include "base/common/ProgramNames.h"

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"KestrelZel";
constexpr DWORD kMaxRunValue = 261;  // characters with the terminator

}  // namespace

bool SetAutoRun(bool on) {
  HKEY key = nullptr;
  // Creates the Run key when it is missing.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool done = false;
  if (on) {
    const std::wstring launcher = FindInExeParentDir(kLauncherExeName);
    if (!launcher.empty()) {
      // Quoted, so that a path with spaces stays one command.
      const std::wstring command = L"\"" + launcher + L"\"";
      // The byte size counts the terminator: (length + 1) * 2.
      done = RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
  } else {
    // Deleting a value that is not there fails, so this returns false.
    done = RegDeleteValueW(key, kRunValue) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return done;
}

bool IsAutoRunEnabled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  wchar_t buffer[kMaxRunValue];
  DWORD type = 0;
  DWORD size = sizeof buffer;
  // A value longer than the buffer makes the query fail, so it reads as off.
  const bool read =
      RegQueryValueExW(key, kRunValue, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  // Registry strings need not end in a terminator: a size of 10 bytes is 5 characters, and
  // buffer[4] must be L'\0'.
  return read && (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t) && size % sizeof(wchar_t) == 0 &&
         buffer[size / sizeof(wchar_t) - 1] == L'\0';
}

void ReadRegisteredExePath(std::wstring& path, int& found) {
  path.clear();
  found = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\KestrelZel", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  DWORD type = 0;
  DWORD size = 0;
  // This first query only measures the value.
  if (RegQueryValueExW(key, L"ExePath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // One character more than the value, so that it is always terminated.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    // When the value grew between the two queries, this one fails and found stays 0.
    if (RegQueryValueExW(key, L"ExePath", nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
        ERROR_SUCCESS) {
      path = buffer.data();
      found = 1;
    }
  }
  RegCloseKey(key);
}

std::wstring GetLauncherPath() {
  std::wstring path;
  int found = 0;
  ReadRegisteredExePath(path, found);
  // found is ignored; emptiness and the file's existence decide.
  if (path.empty() || !PathFileExistsW(path.c_str())) return L"";
  return path;
}
