// Shared state of the notification-area stand-in, for the test driver.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "win32/notify_icon.h"

namespace win32::internal {

struct NotifyIconState {
  DWORD cbSize = 0;
  UINT callback = 0;
  HICON icon = nullptr;
  std::wstring tip;
  DWORD state = 0;
  std::wstring info;
  std::wstring info_title;
  DWORD info_flags = 0;
};

// One Shell_NotifyIconW call, with the icon's state after it.
struct NotifyIconCall {
  DWORD message;
  HWND hwnd;
  UINT id;
  UINT flags;
  bool ok;
  NotifyIconState after;
};

struct NotifyArea {
  std::mutex mutex;
  std::map<std::pair<HWND, UINT>, NotifyIconState> icons;
  std::vector<NotifyIconCall> calls;
};

NotifyArea& NotifyAreaState();

}  // namespace win32::internal
