/*
 * Shows incoming-call popups and tracks which are open. Show builds a self-deleting window, places
 * it at the bottom right without activating it, and records it in the list. Each popup takes
 * itself out through Remove on WM_CLOSE or on its final message. A click on a button, or on the
 * body, goes through Report, which tells the handler once and closes. g_live_popups counts popups
 * constructed and not yet destroyed.
 */
#include "windows/IncomingCallList.h"

#include <algorithm>

#include "base/GeneralSettings.h"
#include "app/MainContext.h"
#include "windows/MainFrame.h"
#include "windows/PopupPlacement.h"

namespace {

int g_live_popups = 0;

}  // namespace

CIncomingCallWindow::CIncomingCallWindow(CIncomingCallList* list, IIncomingCallHandler* handler)
    : m_pHandler(handler), m_pList(list) {
  ++g_live_popups;
}

CIncomingCallWindow::~CIncomingCallWindow() { --g_live_popups; }

int CIncomingCallWindow::LiveCount() { return g_live_popups; }

LPCTSTR CIncomingCallWindow::GetWindowClassName() const { return L"KSIncomingWindowClass"; }

DuiLib::CDuiString CIncomingCallWindow::GetSkinFile() { return SkinId(kIncomingCallSkinId); }

void CIncomingCallWindow::OnFinalMessage(HWND hWnd) {
  // The list pointer is already null after WM_CLOSE or Detach, so only a window destroyed some
  // other way leaves the list here.
  if (m_pList) m_pList->Remove(this);
  WindowImplBase::OnFinalMessage(hWnd);
  delete this;
}

// A click on the popup's body (outside its buttons) reports 0.
LRESULT CIncomingCallWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_LBUTTONUP) {
    // Client coordinates, cast to signed so that a point left of or above the window stays
    // negative.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    DuiLib::CControlUI* close = m_PaintManager.FindControl(L"closebtn");
    DuiLib::CControlUI* answer = m_PaintManager.FindControl(L"answer-btn");
    DuiLib::CControlUI* reject = m_PaintManager.FindControl(L"reject-btn");
    // The reject button counts only while visible; a hidden reject leaves its area to the body.
    const bool on_reject = reject && reject->IsVisible() && ::PtInRect(&reject->GetPos(), point);
    if (close && answer && !::PtInRect(&close->GetPos(), point) && !::PtInRect(&answer->GetPos(), point) &&
        !on_reject) {
      Report(kIncomingCallBody);
    }
  } else if (uMsg == WM_CLOSE) {
    if (m_pList) m_pList->Remove(this);
    m_pList = nullptr;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CIncomingCallWindow::Notify(DuiLib::TNotifyUI& msg) {
  if (Is(msg.sType, DUI_MSGTYPE_CLICK)) {
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (Is(name, L"reject-btn")) {
      Report(kIncomingCallReject);
    } else if (Is(name, L"answer-btn")) {
      Report(kIncomingCallAnswer);
    }
  }
  WindowImplBase::Notify(msg);
}

void CIncomingCallWindow::Report(int action) {
  if (m_reported) return;
  // Set before the handler runs, so any click arriving while the window closes reports nothing
  // more.
  m_reported = true;
  if (m_pHandler) m_pHandler->OnIncomingCallClick(action);
  Close(1);
}

void CIncomingCallWindow::Detach() {
  m_pList = nullptr;
  m_pHandler = nullptr;
}

bool CIncomingCallWindow::Popup(const CefString& text) {
  // A window that cannot be built takes its object with it.
  if (!Create(nullptr, kPopupTitle, 0, kPopupExStyle)) return false;
  if (DuiLib::CControlUI* telephone = m_PaintManager.FindControl(L"telephone")) {
    telephone->SetText(text.ToWString().c_str());
  }
  PlaceAtBottomRight(m_hWnd);
  return true;
}

CIncomingCallList::CIncomingCallList(CGeneralSettings* settings, CMainContext* context)
    : m_pSettings(settings), m_pContext(context) {}

CIncomingCallList::~CIncomingCallList() { CloseAll(); }

void CIncomingCallList::Show(const CefString& text, IIncomingCallHandler* handler) {
  // Nothing is shown without settings, a context or the notify-balloon option, or while the main
  // frame is the foreground window.
  if (!m_pSettings || !m_pContext || !GetNotifyBalloon()) return;
  CMainFrameController* controller = m_pContext->m_pMainFrameController;
  if (!controller) return;
  CMainFrame* frame = controller->GetMainFrame();
  if (frame && frame->GetHWND() && ::GetForegroundWindow() == frame->GetHWND()) return;
  auto* popup = new CIncomingCallWindow(this, handler);
  // A failed Popup has already deleted the object, so it is neither used nor listed.
  if (!popup->Popup(text)) return;
  ::ShowWindow(popup->GetHWND(), SW_SHOWNOACTIVATE);
  m_open.push_back(popup);
}

void CIncomingCallList::CloseAll() {
  // Swapping first empties m_open before any window goes. Remove from a dying popup then finds
  // nothing, and the vector being looped over is never changed. Detach also makes OnFinalMessage
  // skip the list.
  std::vector<CIncomingCallWindow*> open;
  open.swap(m_open);
  for (CIncomingCallWindow* popup : open) {
    popup->Detach();
    ::DestroyWindow(popup->GetHWND());
  }
}

void CIncomingCallList::CloseOpenPopups() {
  for (CIncomingCallWindow* popup : m_open) popup->Close(1);
}

void CIncomingCallList::Remove(CIncomingCallWindow* popup) {
  m_open.erase(std::remove(m_open.begin(), m_open.end(), popup), m_open.end());
}
