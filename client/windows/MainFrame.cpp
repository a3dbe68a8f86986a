/*
 * Runs the main window: it keeps the frame size and pin choice in the ini file, routes title-bar
 * clicks and the pin option to the controller or its handler, and ties the notification list's
 * pending flag to restore and focus. A saved size of -1, written by OnSize while maximised, makes
 * the next start or restore maximise. The tip label is re-centred on each size change and hidden
 * by the timer that ShowTip arms.
 */
#include "windows/MainFrame.h"

#include <algorithm>

#include "base/GeneralSettings.h"
#include "app/HostWindow.h"
#include "base/IniFile.h"
#include "app/MainContext.h"
#include "browser/BrowserManager.h"
#include "windows/MainFrameController.h"
#include "windows/NotificationList.h"
#include "windows/WndUI.h"

namespace {

// The tip label, 280 pixels wide, stays centred near the top.
constexpr int kTipHalfWidth = 140;
constexpr int kTipTop = 10;
constexpr int kTipBottom = 44;

// A key of section "ZEL" read as text of at most 49 characters, as an int.
int ReadIniInt(const wchar_t* key, int missing) {
  CIniFile* ini = CMainContext::GetInstance()->m_pIniFile;
  if (!ini) return missing;
  bool found = false;
  std::wstring text = ini->GetString(key, &found);
  if (!found) return missing;
  // Without an ini file or the key the fallback comes back; otherwise the text is cut to 49
  // characters, and _wtoi turns text that is not a number into 0.
  text.resize(std::min<size_t>(text.size(), 49));
  return _wtoi(text.c_str());
}

CNotificationList* Notifications() { return CMainContext::GetInstance()->m_pNotificationList; }

}  // namespace

void LoadWindowSize(int& width, int& height) {
  width = ReadIniInt(L"sb-width", kDefaultFrameWidth);
  height = ReadIniInt(L"sb-height", kDefaultFrameHeight);
}

int LoadPinSetting() { return ReadIniInt(L"pin", 0) == 1 ? 1 : 0; }

CMainFrame::CMainFrame(CMainFrameController* controller) : m_pController(controller) {}

LPCTSTR CMainFrame::GetWindowClassName() const { return L"KSMainFrameClass"; }

LRESULT CMainFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Each case breaks to the base handler below, so these messages also get the default processing.
  switch (uMsg) {
    case MSG_UPDATE_DONE:
      CMainContext::GetInstance()->OnMessage(MSG_UPDATE_DONE, 0, 0);
      break;
    case MSG_CLOSE_REQUEST:
      // The installer asks the program to end: quit as the tray's exit does.
      CMainContext::GetInstance()->OnTrayExit();
      break;
    case WM_TIMER:
      // Killing the timer first makes the tip hide once; the empty text leaves the label's text as
      // it was.
      if (wParam == TIMER_TIP_HIDE) {
        ::KillTimer(m_hWnd, TIMER_TIP_HIDE);
        ShowTip(L"", false);
      }
      break;
    case WM_HOTKEY:
      CMainContext::GetInstance()->OnMessage(WM_HOTKEY, wParam, lParam);
      break;
    case WM_SYSCOMMAND:
      // The low four bits are the system's own (a caption double-click sends 0xF122).
      if ((wParam & 0xFFF0) == SC_RESTORE && Notifications() && GetNotifyShow() == 1) Notifications()->ClearPending();
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CMainFrame::InitWindow() {
  // The false second argument marks the option without a selection-change notification, so Notify
  // does not call SetStayOnTop here.
  if (LoadPinSetting() != 1) return;
  DuiLib::CControlUI* control = m_PaintManager.FindControl(L"pinoption");
  auto* pin = control ? static_cast<DuiLib::COptionUI*>(control->GetInterface(L"Option")) : nullptr;
  if (pin) pin->Selected(true, false);
}

DuiLib::CDuiString CMainFrame::GetSkinFile() { return SkinId(kMainFrameSkinId); }

LRESULT CMainFrame::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  CBrowserManager* browsers = CMainContext::GetInstance()->m_pBrowserManager;
  // While a browser manager exists and still has browsers open, closing only hides the window, and
  // bHandled TRUE keeps the base from closing it.
  if (!browsers || browsers->IsAllClosed()) return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
  ::ShowWindow(m_hWnd, SW_HIDE);
  bHandled = TRUE;
  return 0;
}

LRESULT CMainFrame::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT work = monitor.rcWork;
  ::OffsetRect(&work, -monitor.rcMonitor.left, -monitor.rcMonitor.top);
  auto* info = reinterpret_cast<LPMINMAXINFO>(lParam);
  info->ptMaxPosition = POINT{work.left, work.top};
  info->ptMaxSize = POINT{work.right, work.bottom};
  bHandled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (::IsZoomed(m_hWnd)) {
    // -1 marks the maximised state for the next start; a minimised frame saves nothing, so its
    // iconic size never replaces the last real one.
    SaveWindowSize(-1, -1);
  } else if (!::IsIconic(m_hWnd)) {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    SaveWindowSize(client.right - client.left, client.bottom - client.top);
  }
  if (DuiLib::CControlUI* tip = m_PaintManager.FindControl(L"tiplabel")) {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // A 1200-pixel-wide client area gives middle 600 and a tip from 460 to 740.
    const LONG middle = (client.right - client.left) / 2;
    tip->SetPos(RECT{middle - kTipHalfWidth, kTipTop, middle + kTipHalfWidth, kTipBottom});
  }
  return WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

LRESULT CMainFrame::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  CNotificationList* notifications = Notifications();
  CBrowserManager* browsers = CMainContext::GetInstance()->m_pBrowserManager;
  // Focus passes to the current browser unless notify-show is on and a notification is still
  // pending; without a notification list it never does.
  if (notifications && (GetNotifyShow() == 0 || !notifications->IsPending()) && browsers) {
    browsers->FocusCurrentBrowser();
  }
  bHandled = TRUE;
  return 0;
}

void CMainFrame::Notify(DuiLib::TNotifyUI& msg) {
  const DuiLib::CDuiString name = msg.pSender->GetName();
  IMainFrameContrllerHandler* handler = m_pController->GetHandler();
  if (Is(msg.sType, DUI_MSGTYPE_CLICK)) {
    if (Is(name, L"close-btn")) {
      m_pController->OnCloseButton();
    } else if (Is(name, L"backbtn")) {
      if (handler) handler->OnGoBack();
    } else if (Is(name, L"forwardbtn")) {
      if (handler) handler->OnGoForward();
    } else if (Is(name, L"aboutinfobtn") || Is(name, L"updatebtn")) {
      m_pController->ShowAboutWindow();
    } else if (Is(name, L"menubtn")) {
      if (handler) handler->OnShowSettings();
    } else if (Is(name, L"refreshbtn")) {
      DuiLib::CControlUI* gif = m_PaintManager.FindControl(L"refreshgif");
      DuiLib::CControlUI* button = m_PaintManager.FindControl(L"refreshbtn");
      // The button swaps for its animation before the handler runs; the handler is called even
      // when a control is missing.
      if (gif && button) {
        static_cast<DuiLib::CGifAnimUI*>(gif)->PlayGif();
        gif->SetVisible(true);
        button->SetVisible(false);
      }
      if (handler) handler->OnRefresh();
    }
  } else if (Is(msg.sType, DUI_MSGTYPE_SELECTCHANGED) && Is(name, L"pinoption")) {
    m_pController->SetStayOnTop(static_cast<DuiLib::COptionUI*>(msg.pSender)->IsSelected());
  }
  WindowImplBase::Notify(msg);
}

DuiLib::CControlUI* CMainFrame::CreateControl(LPCTSTR pstrClass) {
  return _wcsicmp(pstrClass, L"Wnd") == 0 ? new CWndUI : nullptr;
}

void CMainFrame::BringToFront() {
  if (::IsIconic(m_hWnd)) {
    int width = 0;
    int height = 0;
    LoadWindowSize(width, height);
    ::OpenIcon(m_hWnd);
    // A saved size that is not positive means the frame was maximised, so the maximise is posted
    // after restoring; if the restored frame is not yet in front, the topmost toggle below raises
    // it.
    if (width <= 0 || height <= 0) ::PostMessageW(m_hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    if (::GetForegroundWindow() == m_hWnd) return;
  } else if (!::IsWindowVisible(m_hWnd)) {
    ::ShowWindow(m_hWnd, SW_SHOW);
    return;
  } else if (::SetForegroundWindow(m_hWnd)) {
    return;
  }
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CMainFrame::ShowTip(const std::wstring& text, bool show) {
  DuiLib::CControlUI* tip = m_PaintManager.FindControl(L"tiplabel");
  if (!tip) return;
  if (!text.empty()) tip->SetText(text.c_str());
  // Each show restarts the timer, so the tip stays for the full period after the latest call.
  if (show) ::SetTimer(m_hWnd, TIMER_TIP_HIDE, TIMER_TIP_HIDE_PERIOD_MS, nullptr);
  tip->SetVisible(show);
}

void CMainFrame::SaveWindowSize(int width, int height) {
  CIniFile* ini = CMainContext::GetInstance()->m_pIniFile;
  if (!ini) return;
  ini->WriteInt(L"sb-width", width);
  ini->WriteInt(L"sb-height", height);
}
