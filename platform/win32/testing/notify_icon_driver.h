// Test driver: the notification area. Reads the icons and the calls that
// made them, and plays the user's clicks on an icon.
#pragma once

#include <optional>
#include <vector>

#include "win32/src/notify_icon_state.h"

namespace win32::testing {

using NotifyIcon = internal::NotifyIconState;
using NotifyIconCall = internal::NotifyIconCall;

// The icon of (window, id) as it stands, none when there is none.
std::optional<NotifyIcon> FindNotifyIcon(HWND hwnd, UINT id);
size_t NotifyIconCount();
// Every Shell_NotifyIconW call on (window, id), failed ones included, in order.
std::vector<NotifyIconCall> NotifyIconCalls(HWND hwnd, UINT id);

// The user acts on the icon: posts its callback message to its window with
// wParam the id and lParam the event (WM_LBUTTONDOWN, WM_RBUTTONDOWN,
// NIN_BALLOONUSERCLICK, ...). False when there is no such icon, it has no
// callback message or the post fails.
bool ClickNotifyIcon(HWND hwnd, UINT id, LPARAM event);

// No icons, no calls.
void ResetNotifyArea();

}  // namespace win32::testing
