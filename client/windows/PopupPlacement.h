// What the popups share: their window title and extended style, and where
// they appear: the bottom right of the work area of the nearest
// monitor, 6 pixels from its edges, never left of or above the work area.
#pragma once

#include <windows.h>

constexpr int kPopupMargin = 6;
constexpr wchar_t kPopupTitle[] = L"消息通知";
// Topmost, a tool window (no taskbar button), raised edge: 0x188.
constexpr DWORD kPopupExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;

// The popup's place for its size in a work area.
POINT PopupPosition(const RECT& work, SIZE size);
// Moves the window there without resizing, activating or changing the z-order.
void PlaceAtBottomRight(HWND window);
