// The client's main frames: found by window class and program, asked to
// close, and their processes ended.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

constexpr UINT MSG_CLOSE_REQUEST = 1999;
constexpr UINT MSG_UPDATE_DONE = 2999;
constexpr wchar_t kMainFrameClass[] = L"KSMainFrameClass";

struct MainWindowQuery {
  std::wstring windowClass;  // compared exactly
  std::wstring imageName;    // a bare file name, compared without regard to case
  DWORD processId = 0;       // of the window found, 0 = none
  HWND window = nullptr;     // the window found
};

// The process id of the window's thread when the window is of the query's
// class and its program has the query's file name and lies in the install
// folder; else 0.
DWORD MatchMainWindow(HWND window, MainWindowQuery* query);
// EnumWindows callbacks: the first match goes into the query (and ends the
// enumeration); every match is added to the list.
BOOL CALLBACK FindFirstMainWindowProc(HWND window, LPARAM query);
BOOL CALLBACK CollectMainWindowsProc(HWND window, LPARAM list);
// The client's main frames.
std::vector<HWND> CollectMainWindows();

// The window's class name (up to 1024 characters).
std::wstring GetWindowClass(HWND window);
// The full path of the program that owns the window; empty when it cannot be read.
std::wstring GetWindowProcessPath(HWND window);

// Posts the close request to the program's main frame, one second apart,
// at most twice per window, until none is left; returns 0.
int RequestMainWindowClose(const std::wstring& name);
// Ends the processes of the program's main frames (up to 10): 0, or 602 when
// one cannot be ended.
int TerminateMainWindowProcesses(const std::wstring& name);
