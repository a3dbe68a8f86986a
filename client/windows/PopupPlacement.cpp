/*
 * Puts popups at the bottom right of the nearest monitor's work area without resizing them.
 */
#include "windows/PopupPlacement.h"

#include <algorithm>

POINT PopupPosition(const RECT& work, SIZE size) {
  // A 300 by 120 popup in work area (0, 0, 1920, 1040) lands at (1614, 914).
  return POINT{std::max(work.left, work.right - size.cx - kPopupMargin),
               std::max(work.top, work.bottom - size.cy - kPopupMargin)};
}

void PlaceAtBottomRight(HWND window) {
  RECT rect;
  if (!::GetWindowRect(window, &rect)) return;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const POINT at = PopupPosition(monitor.rcWork, SIZE{rect.right - rect.left, rect.bottom - rect.top});
  ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}
