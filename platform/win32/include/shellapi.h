// Shell file operations (copy only; no user interface) and the
// notification-area icons (win32/notify_icon.h).
// As the real header: include <windows.h> first.
#pragma once

#include "win32/notify_icon.h"

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

#define FOF_MULTIDESTFILES 0x0001
#define FOF_SILENT 0x0004
#define FOF_NOCONFIRMATION 0x0010
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400

// Results other than Win32 codes.
#define DE_SAMEFILE 0x71
#define DE_DESTSUBTREE 0x76

typedef WORD FILEOP_FLAGS;

typedef struct _SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // double-zero-terminated list
  LPCWSTR pTo;    // double-zero-terminated
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
} SHFILEOPSTRUCTW, *LPSHFILEOPSTRUCTW;

// FO_COPY: a source copied to a destination that does not exist takes the
// destination's name; into an existing folder it keeps its own. Files are
// overwritten, last-write times kept. 0 on success.
int SHFileOperationW(LPSHFILEOPSTRUCTW operation);
