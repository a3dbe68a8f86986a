/*
 * Gives a skinned top-level window its default behaviour: on creation it strips the caption, sets
 * up the paint manager and builds the control tree from the skin, and afterward routes window
 * messages and control notifications. HandleMessage tries a fixed handler for a few messages, then
 * HandleCustomMessage, then the paint manager, then the default window procedure. Clicks on
 * controls named closebtn, minbtn, maxbtn and restorebtn close the window or issue system
 * commands, and OnSysCommand swaps the visibility of the max and restore buttons when the zoomed
 * state changes.
 */
#include "WinImplBase.h"

#include "UIDlgBuilder.h"
#include "internal.h"

namespace DuiLib {

// Runs after the window is gone: detaches this object from the paint manager before reaping the
// control tree from its root.
void WindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemoveMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
  m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

// Only click notifications are handled; the type is compared without regard to case.
void WindowImplBase::Notify(TNotifyUI& msg) {
  if (internal::SameText(msg.sType.GetData(), DUI_MSGTYPE_CLICK)) OnClick(msg);
}

// Minimize, maximize and restore go through WM_SYSCOMMAND so that OnSysCommand sees the zoom
// change and updates the buttons.
void WindowImplBase::OnClick(TNotifyUI& msg) {
  const CDuiString name = msg.pSender->GetName();
  if (internal::SameText(name.GetData(), L"closebtn")) {
    Close();
  } else if (internal::SameText(name.GetData(), L"minbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (internal::SameText(name.GetData(), L"maxbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (internal::SameText(name.GetData(), L"restorebtn")) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool&) { return 0; }

// handled starts true so each fixed handler can clear it; the base handlers clear it, passing the
// message on to HandleCustomMessage and then the paint manager. OnCreate and OnSysCommand leave it
// set, and OnSysCommand calls the default procedure itself.
LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  BOOL handled = TRUE;
  switch (uMsg) {
    case WM_CREATE:
      result = OnCreate(uMsg, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(uMsg, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(uMsg, wParam, lParam, handled);
      break;
    case WM_GETMINMAXINFO:
      result = OnGetMinMaxInfo(uMsg, wParam, lParam, handled);
      break;
    case WM_SIZE:
      result = OnSize(uMsg, wParam, lParam, handled);
      break;
    case WM_SETFOCUS:
      result = OnSetFocus(uMsg, wParam, lParam, handled);
      break;
    case WM_SYSCOMMAND:
      result = OnSysCommand(uMsg, wParam, lParam, handled);
      break;
    default:
      handled = FALSE;
  }
  if (!handled) result = HandleCustomMessage(uMsg, wParam, lParam, handled);
  if (handled) return result;
  if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  // Dropping WS_CAPTION removes the system title bar so the skin can draw its own; the clip styles
  // keep this window's painting off child and sibling windows.
  const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>((style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  // The paint manager is bound to the window before the builder runs, because the builder is
  // handed that manager.
  m_PaintManager.Init(m_hWnd);
  m_PaintManager.AddMessageFilter(this);
  CDialogBuilder builder;
  const CDuiString skin = GetSkinFile();
  // With UILIB_RESOURCE the skin file names a numeric resource id: "101" is parsed to 101 and
  // loaded with type xml. Otherwise the skin name is passed as a file with resource type 0.
  CControlUI* root = GetResourceType() == UILIB_RESOURCE
                         ? builder.Create(STRINGorID(static_cast<UINT>(_wtoi(skin.GetData()))), L"xml", this,
                                          &m_PaintManager)
                         : builder.Create(skin.GetData(), static_cast<UINT>(0), this, &m_PaintManager);
  // Returning -1 from WM_CREATE makes Windows abort creating the window.
  if (!root) return -1;
  // Notifications are subscribed only after the tree is attached, and InitWindow runs last so that
  // it can find controls.
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
  // The system uses the low four bits of the command, so they are masked before comparing. Close
  // goes through WM_CLOSE so that OnClose gets its turn.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    SendMessage(WM_CLOSE);
    return 0;
  }
  const BOOL was_zoomed = ::IsZoomed(m_hWnd);
  const LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  const BOOL zoomed = ::IsZoomed(m_hWnd);
  // Maximizing turns zoomed from FALSE to TRUE, which hides maxbtn and shows restorebtn; restoring
  // does the reverse. Either button may be absent from the skin.
  if (zoomed != was_zoomed) {
    CControlUI* max_button = m_PaintManager.FindControl(L"maxbtn");
    CControlUI* restore_button = m_PaintManager.FindControl(L"restorebtn");
    if (max_button) max_button->SetVisible(!zoomed);
    if (restore_button) restore_button->SetVisible(zoomed != FALSE);
  }
  return result;
}

}  // namespace DuiLib
