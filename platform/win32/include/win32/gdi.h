// Device contexts and text measuring. Nothing is drawn: a device context is
// a handle that GetDC hands out and ReleaseDC takes back, and text widths
// come from a fixed glyph metric (see the README) that the driver can change.
#pragma once

#include "win32/base.h"

// A device context of the window's client area (of the screen for null);
// null for a window that does not exist. Each one must be released.
HDC GetDC(HWND hWnd);
// 1 when the context was handed out for that window and is now released, else 0.
int ReleaseDC(HWND hWnd, HDC hDC);
// Width and height of the first c characters of the text; FALSE for a
// context that is not held or a negative count.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
