#include "base/Logging.h"

#include "app/MainContext.h"

#include "base/AutoRun.h"
#include "base/DataFolders.h"
#include "base/DispatcherIds.h"
#include "base/IniFile.h"
#include "base/common/PathUtil.h"
#include "base/common/ProgramNames.h"
#include "base/common/Utf8.h"
#include "browser/BrowserManager.h"
#include "browser/IClientHandlerOperationInterface.h"
#include "browser/WechatBrowserWindow.h"
#include "browser/value_conversion.h"
#include "browser/zel_browser_window.h"
#include "services/HttpClient.h"
#include "services/LogUploader.h"
#include "services/Updater.h"
#include "windows/MainFrame.h"
#include "windows/SettingWindowLauncher.h"

namespace {

CMainContext* g_instance = nullptr;

const wchar_t kHotKeyAtom[] = L"ZELScreenshot";
constexpr WORD kAtomBase = 0xC000;

}  // namespace

CMainContext* CMainContext::GetInstance() {
  if (!g_instance) g_instance = new CMainContext;
  return g_instance;
}

void CMainContext::DeleteInstance() {
  delete g_instance;
  g_instance = nullptr;
}

int CMainContext::Init(HINSTANCE instance) {
  m_hInstance = instance;

  const std::wstring ini_path = GetIniPath();
  if (!ini_path.empty()) m_pIniFile = new CIniFile(ini_path, L"ZEL");

  m_pHttpClient = new CHttpClient;
  m_pHttpClient->Init();

  m_pDispatcher = new CMessageDispatcher;
  m_pDispatcher->Create();
  m_pDispatcher->StartTimer(TIMER_MAIN_TICK, TIMER_MAIN_TICK_PERIOD_MS, this);

  m_pBrowserManager = new CBrowserManager(m_pDispatcher);

  m_pTray = new CTrayController(m_pDispatcher, this);
  m_pTray->Init(instance);

  m_pUpdater = new CUpdater;

  m_pGeneralSettings = new CGeneralSettings(this);

  m_pMainFrameController =
      new CMainFrameController(this, m_pUpdater ? m_pUpdater->GetCurrentVersion() : std::wstring(), m_pGeneralSettings);
  m_pMainFrameController->CreateMainFrame();

  if (m_pDispatcher && m_pHttpClient && m_pMainFrameController &&
      m_pDispatcher->StartTimer(TIMER_UPDATE_CHECK, TIMER_UPDATE_CHECK_PERIOD_MS, m_pUpdater)) {
    m_pUpdater->SetServices(m_pHttpClient, m_pDispatcher, m_pMainFrameController);
    m_pUpdater->CheckUpdate();
  }

  m_pSettingWindowLauncher = new CSettingWindowLauncher(m_pGeneralSettings);

  m_pNotificationList = new CNotificationList(m_pGeneralSettings, this);
  m_pIncomingCallList = new CIncomingCallList(m_pGeneralSettings, this);

  RegisterScreenshotHotKey();

  m_pLogUploader = new CLogUploader(m_pDispatcher);
  return 1;
}

CMainContext::~CMainContext() {
  if (m_hScreenshotLib) {
    FreeLibrary(m_hScreenshotLib);
    m_hScreenshotLib = nullptr;
    m_pfnScreenshot = nullptr;
  }
  if (m_hotKeyRegistered) {
    UnregisterHotKey(m_hHotKeyWnd, m_hotKeyId);
    m_hotKeyRegistered = false;
  }
  if (m_hotKeyAdded) {
    GlobalDeleteAtom(static_cast<ATOM>(m_hotKeyId + kAtomBase));
    m_hotKeyAdded = false;
  }
  m_hotKeyId = 0;
  delete m_pBrowserManager;
  m_pBrowserManager = nullptr;
  delete m_pUpdater;
  m_pUpdater = nullptr;
  delete m_pLogUploader;
  m_pLogUploader = nullptr;
  delete m_pHttpClient;
  m_pHttpClient = nullptr;
  delete m_pTray;
  m_pTray = nullptr;
  delete m_pIniFile;
  m_pIniFile = nullptr;
  delete m_pDispatcher;
  m_pDispatcher = nullptr;
  delete m_pMainFrameController;
  m_pMainFrameController = nullptr;
  delete m_pGeneralSettings;
  m_pGeneralSettings = nullptr;
  delete m_pSettingWindowLauncher;
  m_pSettingWindowLauncher = nullptr;
  delete m_pNotificationList;
  m_pNotificationList = nullptr;
  delete m_pIncomingCallList;
  m_pIncomingCallList = nullptr;
  m_ticket.clear();
}

void CMainContext::RegisterScreenshotHotKey() {
  m_hHotKeyWnd = MainFrameWindow();
  const ATOM atom = GlobalAddAtomW(kHotKeyAtom);
  m_hotKeyAdded = atom != 0;
  m_hotKeyId = static_cast<WORD>(atom - kAtomBase);
  m_hotKeyRegistered = RegisterHotKey(m_hHotKeyWnd, m_hotKeyId, MOD_WIN | MOD_SHIFT | MOD_NOREPEAT, 'A') != FALSE;
  if (!m_hotKeyRegistered) LOG(ERROR) << "register hotkey: Win + Shift + A for screenshot failed.";
}

bool CMainContext::GetLoginInfo(LoginInfo* out) const {
  if (m_ticket.empty()) return false;
  out->uid = m_uid;
  out->unit_id = m_unitId;
  out->ticket = m_ticket;
  return true;
}

bool CMainContext::TakeScreenshot() {
  if (!m_pfnScreenshot) {
    if (HMODULE library = LoadLibraryW(JoinPath(GetModuleDirectory(), L"PrScrn.dll").c_str())) {
      m_hScreenshotLib = library;
      m_pfnScreenshot = reinterpret_cast<PrScrnFunction>(GetProcAddress(library, "PrScrn"));
    }
  }
  return m_pfnScreenshot && m_pfnScreenshot(0, 0, 0, 4) != 0;
}

void CMainContext::StopRefreshAnimation(int) {
  CMainFrame* frame = m_pMainFrameController ? m_pMainFrameController->GetMainFrame() : nullptr;
  if (!frame) return;
  DuiLib::CControlUI* gif = frame->FindControl(L"refreshgif");
  DuiLib::CControlUI* button = frame->FindControl(L"refreshbtn");
  if (!gif || !button) return;
  static_cast<DuiLib::CGifAnimUI*>(gif)->StopGif();
  gif->SetVisible(false);
  button->SetVisible(true);
}

IClientHandlerOperationInterface* CMainContext::Workbench() const {
  return m_pBrowserManager ? m_pBrowserManager->GetWorkbench() : nullptr;
}

void CMainContext::OnChangeDialog(int dialogId) {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendChangeDialog(dialogId);
}

void CMainContext::OnWechatLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendLogined(uin, nick, faceUrl);
  if (m_pBrowserManager) m_pBrowserManager->NotifyWechatList(m_pBrowserManager->BuildWechatListJson());
}

void CMainContext::OnRobotReply(int dialogId, const CefString& reply) {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendRobotReply(dialogId, reply);
}

void CMainContext::OnUpdateReplyList(const CefString& json) {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendUpdateReplyList(json);
}

void CMainContext::RequestBaseInfo() {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendBaseInfo();
}

void CMainContext::NotifyMute(bool mute) {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendSetMute(mute);
}

void CMainContext::NotifyBalloonTipClick(int group_id) {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendClickBalloonTip(group_id);
}

void CMainContext::NotifyIncomingCallTipClick(int action) {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendClickIncomingCallTip(action);
}

void CMainContext::NotifySwitchToServer() {
  if (IClientHandlerOperationInterface* workbench = Workbench()) workbench->SendSwitchToServer();
}

void CMainContext::SetTrayTip(const std::string& text) {
  if (m_pTray) m_pTray->SetTip(Utf8ToWide(text));
}

void CMainContext::SetLoginInfo(CefRefPtr<CefBrowser>, int uid, int unit_id, const CefString& ticket) {
  m_uid = uid;
  m_unitId = unit_id;
  m_ticket = ticket;
}

void CMainContext::FlashMainWindow() {
  const HWND frame = MainFrameWindow();
  if (!frame) return;
  FLASHWINFO info = {sizeof(FLASHWINFO), frame, FLASHW_TRAY | FLASHW_TIMERNOFG, 3, 800};
  FlashWindowEx(&info);
}

void CMainContext::StartTrayFlash() {
  if (!m_pTray || m_pTray->m_flashing) return;
  m_pTray->m_flashing = 1;
  if (m_pDispatcher) m_pDispatcher->StartTimer(TIMER_TRAY_FLASH, TIMER_TRAY_FLASH_PERIOD_MS, m_pTray);
}

void CMainContext::ShowNotification(const CefString& title, const CefString& content, const CefString& avatar,
                                    CefRefPtr<CefValue> data) {
  if (m_pNotificationList) m_pNotificationList->Show(title, content, avatar, data, this);
}

void CMainContext::ShowIncomingCall(const CefString& text) {
  if (m_pIncomingCallList) m_pIncomingCallList->Show(text, this);
}

void CMainContext::CloseIncomingCalls() {
  if (m_pIncomingCallList) m_pIncomingCallList->CloseOpenPopups();
}

void CMainContext::SetReplyMode(int mode) { m_replyMode = mode; }

void CMainContext::EnableNavigation(bool, bool canGoBack, bool canGoForward) {
  CMainFrame* frame = m_pMainFrameController ? m_pMainFrameController->GetMainFrame() : nullptr;
  if (!frame) return;
  if (DuiLib::CControlUI* back = frame->FindControl(L"backbtn")) back->SetEnabled(canGoBack);
  if (DuiLib::CControlUI* forward = frame->FindControl(L"forwardbtn")) forward->SetEnabled(canGoForward);
}

void CMainContext::OnMessage(UINT id, WPARAM wParam, LPARAM) {
  if (id == TIMER_MAIN_TICK) {
    const HWND frame = MainFrameWindow();
    const bool pending = m_pNotificationList && m_pNotificationList->IsPending();
    if (frame && GetForegroundWindow() == frame && (GetNotifyShow() == 0 || !pending) && m_pTray) {
      m_pTray->StopFlash();
    }
  } else if (id == MSG_UPDATE_DONE) {
    if (m_pUpdater) m_pUpdater->OnMessage(MSG_UPDATE_DONE, 0, 0);
  } else if (id == WM_HOTKEY && wParam == m_hotKeyId) {
    OnScreenshotHotKey();
  }
}

// The capture always runs; its result is pasted only into the program's own
// page, when the main frame is in front.
void CMainContext::OnScreenshotHotKey() {
  if (!TakeScreenshot()) return;
  if (!m_pMainFrameController || !MainFrameWindow() || GetForegroundWindow() != MainFrameWindow()) return;
  if (!m_pBrowserManager) return;
  CBrowserWindow* page = nullptr;
  if (m_pBrowserManager->IsWechatCarrierVisible())
    page = m_pBrowserManager->GetActiveWechat();
  else
    page = m_pBrowserManager->GetWorkbenchWindow();
  if (page) page->PasteIntoPage();
}

void CMainContext::OnTrayExit() {
  if (m_pBrowserManager) m_pBrowserManager->CloseAll();
}

void CMainContext::OnTrayOpen() {
  if (!m_pMainFrameController) return;
  if (GetNotifyShow() == 1 && m_pNotificationList) m_pNotificationList->ClearPending();
  BringMainFrameToFront();
}

void CMainContext::OnQuit() {
  if (m_pBrowserManager) m_pBrowserManager->CloseAll();
}

void CMainContext::OnStartUpdate() {
  std::wstring path = GetLauncherPath();
  if (path.empty()) path = FindInExeParentDir(kLauncherExeName);
  if (path.empty()) {
    LOG(ERROR) << "start update failed.";
    return;
  }
  if (m_pBrowserManager) m_pBrowserManager->CloseAll();
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWDEFAULT));
  // A launcher that does not start would otherwise look like a normal quit.
  if (result <= 32) LOG(ERROR) << "start update failed: the launcher did not start, code " << result << ".";
}

CefRefPtr<CefBrowser> CMainContext::WorkbenchBrowser() const {
  CZELBrowserWindow* workbench = m_pBrowserManager ? m_pBrowserManager->GetWorkbenchWindow() : nullptr;
  return workbench ? workbench->GetBrowser() : nullptr;
}

void CMainContext::OnGoBack() {
  if (CefRefPtr<CefBrowser> browser = WorkbenchBrowser()) browser->GoBack();
}

void CMainContext::OnGoForward() {
  if (CefRefPtr<CefBrowser> browser = WorkbenchBrowser()) browser->GoForward();
}

void CMainContext::OnRefresh() {
  if (m_pBrowserManager) m_pBrowserManager->ReloadAll();
}

void CMainContext::OnShowSettings() {
  if (m_pSettingWindowLauncher) m_pSettingWindowLauncher->ShowModal(MainFrameWindow());
}

void CMainContext::OnNotificationClick(CefRefPtr<CefValue> data) {
  if (!m_pMainFrameController || !m_pBrowserManager) return;
  BringMainFrameToFront();
  if (!data) return;
  if (data->GetType() == VTYPE_INT) {
    m_pBrowserManager->ShowWechatWindows(false);
    NotifyBalloonTipClick(data->GetInt());
  } else if (data->GetType() == VTYPE_DICTIONARY) {
    m_pBrowserManager->ShowWechatWindows(true);
    CefRefPtr<CefDictionaryValue> message = data->GetDictionary();
    if (HasKeyOfType(message, "uin", VTYPE_STRING) && HasKeyOfType(message, "nickName", VTYPE_STRING) &&
        HasKeyOfType(message, "remarkName", VTYPE_STRING)) {
      NotifySwitchToServer();
      m_pBrowserManager->JumpToContact(message->GetString("uin"), message->GetString("nickName"),
                                       message->GetString("remarkName"));
    }
  }
}

void CMainContext::OnMuteChanged(bool mute) { NotifyMute(mute); }

void CMainContext::OnIncomingCallClick(int action) {
  if (!m_pMainFrameController || !m_pBrowserManager) return;
  BringMainFrameToFront();
  m_pBrowserManager->ShowWechatWindows(false);
  NotifyIncomingCallTipClick(action);
}

HWND CMainContext::MainFrameWindow() const {
  CMainFrame* frame = m_pMainFrameController ? m_pMainFrameController->GetMainFrame() : nullptr;
  return frame ? frame->GetHWND() : nullptr;
}

void CMainContext::BringMainFrameToFront() {
  if (CMainFrame* frame = m_pMainFrameController ? m_pMainFrameController->GetMainFrame() : nullptr) {
    frame->BringToFront();
  }
}

std::string GetConsoleLogFile() {
  const std::wstring folder = GetDataSubDir(L"log");
  return folder.empty() ? std::string("console.log") : WideToUtf8(JoinPath(folder, L"console.log"));
}
