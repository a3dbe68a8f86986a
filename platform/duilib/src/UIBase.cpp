/*
 * Binds a C++ window object to a Win32 window and runs it. Create registers the class and hands
 * the object to CreateWindowExW. WndProc ties the object to the handle on WM_NCCREATE through
 * GWLP_USERDATA and sends every later message to the virtual HandleMessage. On WM_NCDESTROY it
 * unties them before calling OnFinalMessage, the last call the object gets from its window.
 * ShowModal pumps its own loop, with the owner disabled, until the window is gone. CenterWindow
 * places the window over its owner or its monitor's work area.
 */
#include "UIBase.h"

#include <algorithm>

#include "UIManager.h"
#include "internal.h"

namespace DuiLib {

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSW wc = {};
  wc.style = GetClassStyle();
  wc.lpfnWndProc = WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  // A class that is already registered counts as success, so a second window of the same class can
  // still be created.
  return ::RegisterClassW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
  // Turns the rectangle into origin and size; {10,20,110,70} becomes x 10, y 20, 100 wide and 50
  // high.
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

// m_hWnd is set by WM_NCCREATE; a window that fails to build may have
// destroyed its object on the way, so nothing is touched afterwards.
HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  if (!RegisterWindowClass()) return nullptr;
  // The object goes in as the creation parameter, and WndProc picks it out of CREATESTRUCT on
  // WM_NCCREATE.
  return ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu,
                           CPaintManagerUI::GetInstance(), this);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  const HWND hwnd = m_hWnd;  // the object may be deleted inside the loop
  if (!::IsWindow(hwnd)) return 0;
  const HWND owner = ::GetWindow(hwnd, GW_OWNER);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  // The owner takes no input while the modal loop runs; release_owner undoes this.
  if (owner) ::EnableWindow(owner, FALSE);
  auto release_owner = [owner] {
    if (owner && ::IsWindow(owner)) {
      ::EnableWindow(owner, TRUE);
      ::SetFocus(owner);
    }
  };
  // A pending answer, when one is taken, is called with the window before any message is pumped.
  if (internal::ModalAnswer answer = internal::TakeModalAnswer()) answer(hwnd);
  UINT result = 0;
  MSG msg = {};
  bool quit = false;
  // The loop tests the saved handle, never the object, because the object may already be deleted
  // once the window is destroyed.
  while (::IsWindow(hwnd)) {
    // GetMessageW returns zero on WM_QUIT; the quit is remembered and posted again after the loop,
    // so the outer loop ends too.
    if (!::GetMessageW(&msg, nullptr, 0, 0)) {
      quit = true;
      break;
    }
    // A WM_CLOSE from Close carries the result in wParam, so Close(2) makes ShowModal return 2.
    if (msg.message == WM_CLOSE && msg.hwnd == hwnd) {
      result = static_cast<UINT>(msg.wParam);
      release_owner();  // before the window goes, so that the owner is active again
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // This also runs when the window went without its own WM_CLOSE, or when WM_QUIT ended the loop.
  release_owner();
  if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));
  return result;
}

void CWindowWnd::Close(UINT nRet) { ::PostMessageW(m_hWnd, WM_CLOSE, nRet, 0); }

void CWindowWnd::CenterWindow() {
  RECT window;
  if (!::GetWindowRect(m_hWnd, &window)) return;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT area = monitor.rcWork;
  RECT centre = area;
  const HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  // The window is centred over an owner that is visible and not minimised; otherwise over the work
  // area.
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &centre);
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  // A 1920-wide work area and an 800-wide window give x = (0 + 1920 - 800) / 2 = 560.
  LONG x = (centre.left + centre.right - width) / 2;
  LONG y = (centre.top + centre.bottom - height) / 2;
  // The window is kept inside the work area; when it is wider than the area, max wins and its left
  // edge sits at area.left.
  x = std::max(area.left, std::min(x, area.right - width));
  y = std::max(area.top, std::min(y, area.bottom - height));
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CALLBACK CWindowWnd::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (uMsg == WM_NCCREATE) {
    self = static_cast<CWindowWnd*>(reinterpret_cast<LPCREATESTRUCTW>(lParam)->lpCreateParams);
    // The handle is set here, so HandleMessage already has it during WM_NCCREATE and WM_CREATE,
    // before CreateWindowExW returns.
    self->m_hWnd = hWnd;
    ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no object and get default
    // processing.
    self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY && self) {
      // Default processing runs first, then the object is untied and told; the saved result is
      // returned, so self is not touched after OnFinalMessage, which may delete it.
      const LRESULT result = ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
      return result;
    }
  }
  return self ? self->HandleMessage(uMsg, wParam, lParam) : ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

}  // namespace DuiLib
