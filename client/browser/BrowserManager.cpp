#include "browser/BrowserManager.h"

#include "app/DispatcherIds.h"
#include "app/MainContext.h"
#include "browser/IClientHandlerOperationInterface.h"
#include "browser/value_conversion.h"
#include "include/cef_values.h"
#include "windows/MainFrame.h"
#include "windows/MainFrameController.h"

CBrowserManager::CBrowserManager(CMessageDispatcher* dispatcher) : m_pDispatcher(dispatcher) {
  if (m_pDispatcher) m_pDispatcher->StartTimer(TIMER_MENTION_SWEEP, TIMER_MENTION_SWEEP_PERIOD_MS, this);
}

void CBrowserManager::CloseAll() {
  if (m_closingAll) return;
  m_closingAll = 1;
  m_allStatesAnswered = 1;
  // No window is open to report or close, so nothing will call back: finish now.
  CheckClosed();
}

bool CBrowserManager::IsAllClosed() const { return true; }

void CBrowserManager::Resize(int, int) {}

void CBrowserManager::FocusCurrentBrowser() {}

bool CBrowserManager::IsWechatCarrierVisible() const { return false; }

void CBrowserManager::ShowWechatWindows(bool) {}

void CBrowserManager::ReloadAll() {}

void CBrowserManager::JumpToContact(const CefString&, const CefString&, const CefString&) {}

IClientHandlerOperationInterface* CBrowserManager::GetWorkbench() const { return nullptr; }

// No WeChat window is open, so there is no "current" entry either.
CefString CBrowserManager::BuildWechatListJson() {
  CefRefPtr<CefDictionaryValue> list = CefDictionaryValue::Create();
  list->SetList("wechats", CefListValue::Create());
  return DictionaryToJson(list);
}

void CBrowserManager::NotifyWechatList(const CefString& json) {
  if (IClientHandlerOperationInterface* workbench = GetWorkbench()) workbench->SendUpdateWechats(json);
}

void CBrowserManager::OnMessage(UINT, WPARAM, LPARAM) {}

void CBrowserManager::CheckClosed() {
  if (!m_allStatesAnswered || !IsAllClosed() || !m_closingAll) return;
  CMainFrameController* controller = CMainContext::GetInstance()->m_pMainFrameController;
  CMainFrame* frame = controller ? controller->GetMainFrame() : nullptr;
  if (frame && ::IsWindow(frame->GetHWND())) ::PostMessageW(frame->GetHWND(), WM_CLOSE, 0, 0);
}
