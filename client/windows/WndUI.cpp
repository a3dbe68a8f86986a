/*
 * The control subscribes to its own events. On each one, on each new position and on Attach, it
 * moves the attached window onto GetPos()'s rectangle. Visibility changes show or hide the window
 * along with the control.
 */
#include "windows/WndUI.h"

CWndUI::CWndUI() { OnEvent += DuiLib::MakeDelegate(this, &CWndUI::OnEventHandler); }

bool CWndUI::Attach(HWND hWnd) {
  if (!::IsWindow(hWnd)) return false;
  m_hWnd = hWnd;
  PlaceWindow();
  return true;
}

void CWndUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  PlaceWindow();
}

void CWndUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  if (m_hWnd) ::ShowWindow(m_hWnd, bVisible ? SW_SHOWNORMAL : SW_HIDE);
}

bool CWndUI::OnEventHandler(void*) {
  PlaceWindow();
  return true;
}

void CWndUI::PlaceWindow() {
  if (!m_hWnd) return;
  const RECT& rc = GetPos();
  ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}
