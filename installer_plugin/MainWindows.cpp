/*
 * Finds the client's main frames with EnumWindows. A match needs the frame class, the program's
 * file name and a path inside the install folder. Closing first posts MSG_CLOSE_REQUEST to the
 * first match until none is left, then terminates the owners of any frames still found.
 */
#include "MainWindows.h"

#include <shlwapi.h>

#include "InstallFolder.h"
#include "ProcessesByName.h"
#include "base/common/ProgramNames.h"

namespace {

constexpr int kClassNameLength = 1024;
constexpr int kCloseRequestsPerWindow = 2;
constexpr DWORD kCloseRequestPauseMs = 1000;
constexpr int kMaxTerminations = 10;
constexpr DWORD kTerminationWaitMs = 1000;

MainWindowQuery QueryFor(const std::wstring& name) {
  MainWindowQuery query;
  query.windowClass = kMainFrameClass;
  query.imageName = name;
  return query;
}

}  // namespace

std::wstring GetWindowClass(HWND window) {
  wchar_t name[kClassNameLength] = {};
  const int length = GetClassNameW(window, name, kClassNameLength);
  // GetClassNameW returns 0 on failure, which gives an empty name.
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

std::wstring GetWindowProcessPath(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid ? GetProcessImagePath(pid) : std::wstring();
}

DWORD MatchMainWindow(HWND window, MainWindowQuery* query) {
  if (!query || GetWindowClass(window) != query->windowClass) return 0;
  const std::wstring path = GetWindowProcessPath(window);
  if (path.empty() || lstrcmpiW(PathFindFileNameW(path.c_str()), query->imageName.c_str()) != 0) return 0;
  if (!IsInsideFolder(path, ResolvedInstallFolder())) return 0;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

BOOL CALLBACK FindFirstMainWindowProc(HWND window, LPARAM lParam) {
  auto* query = reinterpret_cast<MainWindowQuery*>(lParam);
  const DWORD pid = MatchMainWindow(window, query);
  if (!pid) return TRUE;
  query->processId = pid;
  query->window = window;
  // Returning FALSE ends EnumWindows at this first match.
  return FALSE;
}

BOOL CALLBACK CollectMainWindowsProc(HWND window, LPARAM lParam) {
  // Always matches the client's frames, whatever program the caller asks about.
  MainWindowQuery query = QueryFor(kClientExeName);
  if (MatchMainWindow(window, &query)) reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
  return TRUE;
}

std::vector<HWND> CollectMainWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectMainWindowsProc, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

int RequestMainWindowClose(const std::wstring& name) {
  int remaining = kCloseRequestsPerWindow;
  HWND last = nullptr;
  for (;;) {
    MainWindowQuery query = QueryFor(name);
    EnumWindows(FindFirstMainWindowProc, reinterpret_cast<LPARAM>(&query));
    if (!query.processId) return 0;
    // Trace for window W: the first time, remaining is 2 and W gets a post. Seen again, 2 is not
    // 1, so remaining drops to 1 and W gets a second post. Seen a third time, 1 ends the loop. A
    // different window resets the count.
    if (query.window == last) {
      // The window has had its requests and is still there.
      if (remaining-- == 1) return 0;
    } else {
      remaining = kCloseRequestsPerWindow;
    }
    PostMessageW(query.window, MSG_CLOSE_REQUEST, 0, 0);
    // The pause gives the window time to close before the next enumeration.
    Sleep(kCloseRequestPauseMs);
    last = query.window;
  }
}

int TerminateMainWindowProcesses(const std::wstring& name) {
  for (int i = 0; i < kMaxTerminations; ++i) {
    MainWindowQuery query = QueryFor(name);
    EnumWindows(FindFirstMainWindowProc, reinterpret_cast<LPARAM>(&query));
    if (!query.processId) return 0;
    // SYNCHRONIZE for the wait below.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, query.processId);
    if (!process) return kResultEndFailed;
    if (!TerminateProcess(process, 0)) {
      CloseHandle(process);
      return kResultEndFailed;
    }
    // Waiting up to a second lets the process and its window go before the next search. After 10
    // passes, 0 is returned even if frames remain.
    WaitForSingleObject(process, kTerminationWaitMs);
    CloseHandle(process);
  }
  return 0;
}
