#include "browser/BrowserManager.h"

#include <glog/logging.h>

#include "app/DispatcherIds.h"
#include "app/HostWindow.h"
#include "app/MainContext.h"
#include "browser/IClientHandlerOperationInterface.h"
#include "browser/value_conversion.h"
#include "include/cef_values.h"
#include "windows/MainFrame.h"
#include "windows/MainFrameController.h"

bool RegisterCarrierClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = CarrierWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWechatCarrierClassName;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT CALLBACK CarrierWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

CBrowserManager::CBrowserManager(CMessageDispatcher* dispatcher) : m_pDispatcher(dispatcher) {
  if (m_pDispatcher) m_pDispatcher->StartTimer(TIMER_MENTION_SWEEP, TIMER_MENTION_SWEEP_PERIOD_MS, this);
}

CBrowserManager::~CBrowserManager() {
  if (m_pDispatcher) m_pDispatcher->RemoveReceiver(this);
}

int CBrowserManager::CreateWorkbench() {
  if (!CreateCarrierWindow(g_hHostWindow)) return 0;
  return 1;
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

bool CBrowserManager::IsWechatCarrierVisible() const {
  return m_hWndWechatCarrier && ::IsWindowVisible(m_hWndWechatCarrier);
}

int CBrowserManager::CreateCarrierWindow(HWND parent) {
  if (m_hWndWechatCarrier) return 1;
  if (!RegisterCarrierClass()) return 0;
  m_hWndWechatCarrier = CreateWindowExW(0, kWechatCarrierClassName, L"", kWechatCarrierStyle, 0, 0, 0, 0, parent,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!m_hWndWechatCarrier) return 0;
  SetWindowLongPtrW(m_hWndWechatCarrier, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return 1;
}

void CBrowserManager::ShowWechatWindows(bool) {}

void CBrowserManager::ReloadAll() {}

void CBrowserManager::SwitchWechat(const CefString& uin, const CefString& nick) {
  LOG(ERROR) << "switch wechat failed: "
             << "can't find uin:" << uin.ToString() << ", nick:" << nick.ToString();
}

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
