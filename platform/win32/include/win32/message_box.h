// Message boxes. Nothing is shown and nothing waits: each box is recorded
// for the test driver and returns the answer that the driver queued.
#pragma once

#include "win32/base.h"

// Buttons and icons (uType).
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define MB_TOPMOST 0x00040000L

// The button pressed (IDOK, IDCANCEL, ... of win32/desktop.h): the driver's
// next queued answer, else the box's first button. 0 with
// ERROR_INVALID_WINDOW_HANDLE for an owner that is not a window.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
