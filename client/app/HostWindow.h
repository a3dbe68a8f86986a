// The browser host child window "KSWXWindowClass" inside the main frame: it
// carries every browser window, and its destruction ends the message loop.
#pragma once

#include <windows.h>

// Messages and the timer of the host window.
constexpr UINT MSG_POINTERWATCH_EVENT = 1204;  // the pointer-watch library saw the mouse
constexpr UINT MSG_OPEN_REQUEST = 1223;
constexpr UINT MSG_CLOSE_REQUEST = 1999;
constexpr UINT_PTR TIMER_CANCEL_TRAY_MENU = 3;
constexpr UINT TIMER_CANCEL_TRAY_MENU_PERIOD_MS = 200;
constexpr UINT kHostTitleStringId = 103;
constexpr int kHostTitleLength = 100;

// The host window; 0 until it is created.
extern HWND g_hHostWindow;
// The client's module instance, stored when the host window is made.
extern HINSTANCE g_hModuleInstance;
// The host window's title, from string resource 103.
extern wchar_t g_szHostWindowTitle[kHostTitleLength];

// Registers "KSWXWindowClass"; the result is not checked.
void RegisterHostWindowClass(HINSTANCE instance);
// 1 when the host window exists, 0 when it could not be made.
int CreateHostChildWindow(HINSTANCE instance, HWND parent);
LRESULT CALLBACK HostWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// TIMER_CANCEL_TRAY_MENU closes an open tray menu; returns 1.
int OnHostWindowTimer(HWND hWnd, UINT_PTR id);
