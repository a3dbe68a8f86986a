// Popup menus and the cursor position. Nothing is drawn and there is no
// mouse: the test driver plays the user at an open menu, and a menu that
// nobody answers is dismissed at once.
#pragma once

#include "win32/base.h"

// InsertMenuW flags.
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_STRING 0x00000000L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_SEPARATOR 0x00000800L

// TrackPopupMenu flags.
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_MENU_ITEM_NOT_FOUND 1456L
#define ERROR_POPUP_ALREADY_ACTIVE 1446L
#define ERROR_INVALID_FLAGS 1004L

// An empty popup menu; it lives until DestroyMenu.
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU hMenu);
// Inserts a string entry (MF_STRING, MF_GRAYED, MF_DISABLED) or a separator
// in front of the entry at uPosition (MF_BYPOSITION; -1 or a position past
// the end appends) or in front of the entry whose id is uPosition
// (MF_BYCOMMAND; ERROR_MENU_ITEM_NOT_FOUND when there is none).
BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
int GetMenuItemCount(HMENU hMenu);

// Shows the menu at (x, y) for the owner window and runs a nested message
// loop on the calling thread until the user chooses an entry or dismisses
// the menu, or WM_CANCELMODE reaches the owner's DefWindowProcW (no choice).
// A chosen entry posts WM_COMMAND (its id, 0) to the owner, unless
// TPM_RETURNCMD asks for the id as the result instead (0 for no choice);
// without it the result is non-zero on success. One menu is open at a time
// (ERROR_POPUP_ALREADY_ACTIVE). A WM_QUIT ends the menu and is posted again.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);

// Screen coordinates of the cursor; the driver places it.
BOOL GetCursorPos(LPPOINT lpPoint);
