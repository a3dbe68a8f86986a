// Where the popups appear: the bottom right of the work area of the nearest
// monitor, 6 pixels from its edges, never left of or above the work area.
#pragma once

#include <windows.h>

constexpr int kPopupMargin = 6;

// The popup's place for its size in a work area.
POINT PopupPosition(const RECT& work, SIZE size);
// Moves the window there without resizing, activating or changing the z-order.
void PlaceAtBottomRight(HWND window);
