// PointerWatch: a mouse hook that tells a window when the user works the
// mouse anywhere on the desktop. Between PWAPI_Hook and PWAPI_UnHook every
// mouse event posts the named message (wParam 0, lParam 0) to the window
// named by PWAPI_ResetMessageWindow.
#pragma once

#include <windows.h>

BOOL PWAPI_ResetMessageWindow(HWND hWnd, UINT uMsg);
BOOL PWAPI_Hook();
BOOL PWAPI_UnHook();
