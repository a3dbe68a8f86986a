/*
 * Owns the single main frame and acts on what its buttons ask: closing quits or hides according to
 * CloseExit, the pin option toggles topmost and shows a tip, and an update notice swaps the about
 * button for the update control and is passed on to the about window.
 */
#include "windows/MainFrameController.h"

#include "base/GeneralSettings.h"
#include "app/HostWindow.h"
#include "windows/AboutWindow.h"
#include "windows/MainFrame.h"
#include "windows/WndUI.h"

namespace {

const wchar_t kFrameTitle[] = L"Kestrel客服工作台";
const wchar_t kPinnedTip[] = L"已设置了保持窗口在最前，你可以在主窗口取消";
const wchar_t kUnpinnedTip[] = L"已取消了保持窗口在最前，你可以在主窗口取消";

}  // namespace

CMainFrameController::CMainFrameController(IMainFrameContrllerHandler* handler, const std::wstring& version,
                                           CGeneralSettings* settings)
    : m_pHandler(handler), m_version(version), m_pSettings(settings) {}

CMainFrameController::~CMainFrameController() {
  // The window is destroyed while its object still exists; the object is deleted afterwards.
  if (m_pMainFrame && ::IsWindow(m_pMainFrame->GetHWND())) ::DestroyWindow(m_pMainFrame->GetHWND());
  delete m_pMainFrame;
}

int CMainFrameController::CreateMainFrame() {
  if (m_pMainFrame) return 1;
  int width = 0;
  int height = 0;
  LoadWindowSize(width, height);
  // A size of -1, saved while maximised, creates the frame at 1200 by 700, centred, then maximises
  // it, so restoring returns to that size.
  const bool maximise = width <= 0 || height <= 0;
  if (maximise) {
    width = kDefaultFrameWidth;
    height = kDefaultFrameHeight;
  }
  m_pMainFrame = new CMainFrame(this);
  m_pMainFrame->Create(nullptr, kFrameTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_APPWINDOW, CW_USEDEFAULT,
                       CW_USEDEFAULT, width, height);
  m_pMainFrame->CenterWindow();
  if (maximise) {
    m_pMainFrame->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else {
    m_pMainFrame->ShowWindow(true, true);
  }
  return 1;
}

int CMainFrameController::AttachHostWindow() {
  if (!m_pMainFrame) return 0;
  if (DuiLib::CControlUI* control = m_pMainFrame->FindControl(L"wnd")) {
    static_cast<CWndUI*>(control)->Attach(g_hHostWindow);
  }
  // Returns 1 even when the skin has no "wnd" control.
  return 1;
}

void CMainFrameController::OnUpdateReady() {
  // The flag is kept even without a frame, so a later about window still shows the update.
  m_bHasUpdate = true;
  if (!m_pMainFrame) return;
  DuiLib::CControlUI* update = m_pMainFrame->FindControl(L"update");
  DuiLib::CControlUI* about = m_pMainFrame->FindControl(L"aboutinfobtn");
  if (update && about) {
    update->SetVisible(true);
    about->SetVisible(false);
  }
}

void CMainFrameController::StartUpdate() {
  if (m_pHandler) m_pHandler->OnStartUpdate();
}

void CMainFrameController::ShowAboutWindow() {
  if (!m_pMainFrame) return;
  CAboutWindow about(this, m_version, m_bHasUpdate);
  about.Create(m_pMainFrame->GetHWND(), L"关于", 0, 0);
  about.CenterWindow();
  about.ShowModal();
  // A quit during the run leaves the window behind its object.
  if (::IsWindow(about.GetHWND())) ::DestroyWindow(about.GetHWND());
}

void CMainFrameController::SetStayOnTop(bool on) {
  if (!m_pMainFrame) return;
  ::SetWindowPos(m_pMainFrame->GetHWND(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  m_pMainFrame->ShowTip(on ? kPinnedTip : kUnpinnedTip, true);
}

void CMainFrameController::OnCloseButton() {
  // Quitting needs settings, a handler and CloseExit 1; every other case hides the frame.
  if (m_pSettings && m_pHandler && GetCloseExit() == 1) {
    m_pHandler->OnQuit();
  } else if (m_pMainFrame) {
    ::ShowWindow(m_pMainFrame->GetHWND(), SW_HIDE);
  }
}
