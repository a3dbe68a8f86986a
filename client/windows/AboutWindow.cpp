/*
 * Builds the about window from its skin. InitWindow fills the version label and shows either the
 * update or the not-update control. Notify passes a click on the start-update button to the
 * receiver, then lets the base handle the message as usual.
 */
#include "windows/AboutWindow.h"

#include "windows/MainFrameController.h"

CAboutWindow::CAboutWindow(IUpdateReceiver* receiver, const std::wstring& version, bool hasUpdate)
    : m_pReceiver(receiver), m_version(version), m_hasUpdate(hasUpdate ? 1 : 0) {}

LPCTSTR CAboutWindow::GetWindowClassName() const { return L"KSAboutWindowClass"; }

DuiLib::CDuiString CAboutWindow::GetSkinFile() { return SkinId(kAboutWindowSkinId); }

void CAboutWindow::InitWindow() {
  if (DuiLib::CControlUI* label = m_PaintManager.FindControl(L"version-label")) {
    label->SetText((L"当前版本: V" + m_version).c_str());
  }
  DuiLib::CControlUI* update = m_PaintManager.FindControl(L"update");
  DuiLib::CControlUI* not_update = m_PaintManager.FindControl(L"not-update");
  // Both controls must exist; if either is missing, the skin's own visibility stays as drawn.
  if (update && not_update) {
    update->SetVisible(m_hasUpdate == 1);
    not_update->SetVisible(m_hasUpdate != 1);
  }
}

void CAboutWindow::Notify(DuiLib::TNotifyUI& msg) {
  if (Is(msg.sType, DUI_MSGTYPE_CLICK) && msg.pSender && Is(msg.pSender->GetName(), L"start-update-button") &&
      m_pReceiver) {
    m_pReceiver->StartUpdate();
  }
  WindowImplBase::Notify(msg);
}
