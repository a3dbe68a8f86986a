// Macro shorthands of the Windows API. They are function-like macros with
// common names (GetNextSibling, GetFirstChild, IsMaximized, ...): a header
// that declares members of those names must come before this one.
#pragma once

// Only the pointer from GlobalLock reaches the caller; the block's handle is not kept anywhere.
#define GlobalAllocPtr(flags, cb) (GlobalLock(GlobalAlloc((flags), (cb))))

#define DeletePen(hpen) DeleteObject((HGDIOBJ)(HPEN)(hpen))
#define SelectPen(hdc, hpen) ((HPEN)SelectObject((hdc), (HGDIOBJ)(HPEN)(hpen)))
#define GetStockPen(i) ((HPEN)GetStockObject(i))
#define DeleteBrush(hbr) DeleteObject((HGDIOBJ)(HBRUSH)(hbr))
#define SelectBrush(hdc, hbr) ((HBRUSH)SelectObject((hdc), (HGDIOBJ)(HBRUSH)(hbr)))
#define GetStockBrush(i) ((HBRUSH)GetStockObject(i))
#define DeleteRgn(hrgn) DeleteObject((HGDIOBJ)(HRGN)(hrgn))
// RGN_COPY reads only the first source region, so the second source is passed as 0.
#define CopyRgn(hrgnDst, hrgnSrc) CombineRgn(hrgnDst, hrgnSrc, 0, RGN_COPY)
#define DeleteFont(hfont) DeleteObject((HGDIOBJ)(HFONT)(hfont))
#define SelectFont(hdc, hfont) ((HFONT)SelectObject((hdc), (HGDIOBJ)(HFONT)(hfont)))
#define GetStockFont(i) ((HFONT)GetStockObject(i))
#define DeleteBitmap(hbm) DeleteObject((HGDIOBJ)(HBITMAP)(hbm))
#define SelectBitmap(hdc, hbm) ((HBITMAP)SelectObject((hdc), (HGDIOBJ)(HBITMAP)(hbm)))
// Shrinks by handing InflateRect the negated amounts: InsetRect(&r, 2, 3) on {0,0,10,10} gives
// {2,3,8,7}.
#define InsetRect(lprc, dx, dy) InflateRect((lprc), -(dx), -(dy))

#define GetWindowInstance(hwnd) ((HMODULE)GetWindowLongPtrW(hwnd, GWLP_HINSTANCE))
#define GetWindowStyle(hwnd) ((DWORD)GetWindowLongW(hwnd, GWL_STYLE))
#define GetWindowExStyle(hwnd) ((DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE))
#define GetWindowOwner(hwnd) GetWindow(hwnd, GW_OWNER)
// The first child is the top of the child z-order, which GetTopWindow returns.
#define GetFirstChild(hwnd) GetTopWindow(hwnd)
#define GetFirstSibling(hwnd) GetWindow(hwnd, GW_HWNDFIRST)
#define GetLastSibling(hwnd) GetWindow(hwnd, GW_HWNDLAST)
#define GetNextSibling(hwnd) GetWindow(hwnd, GW_HWNDNEXT)
#define GetPrevSibling(hwnd) GetWindow(hwnd, GW_HWNDPREV)
#define GetWindowID(hwnd) GetDlgCtrlID(hwnd)
#define SetWindowRedraw(hwnd, fRedraw) ((void)SendMessageW(hwnd, WM_SETREDRAW, (WPARAM)(BOOL)(fRedraw), (LPARAM)0))
#define SubclassWindow(hwnd, lpfn) ((WNDPROC)SetWindowLongPtrW((hwnd), GWLP_WNDPROC, (LPARAM)(WNDPROC)(lpfn)))
#define IsMinimized(hwnd) IsIconic(hwnd)
#define IsMaximized(hwnd) IsZoomed(hwnd)
// True only when neither the minimised nor the maximised style bit is set.
#define IsRestored(hwnd) (!(GetWindowStyle(hwnd) & (WS_MINIMIZE | WS_MAXIMIZE)))
// A RECT is laid out as two POINTs, its top-left and bottom-right corners, so the count is 2.
#define MapWindowRect(hwndFrom, hwndTo, lprc) MapWindowPoints((hwndFrom), (hwndTo), (POINT*)(lprc), 2)
// GetKeyState sets the high bit of its SHORT result while the key is down, which makes the value
// negative.
#define IsLButtonDown() (GetKeyState(VK_LBUTTON) < 0)

// The cast through short keeps the sign of screen coordinates: a low word of 0xFFFE gives -2,
// where LOWORD alone gives 65534.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
