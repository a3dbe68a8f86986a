// The one application object of the browser process: creates, owns and
// deletes the long-lived services, holds the service login and the reply
// mode, owns the screenshot hot key and implements the windows' handler
// interfaces. Every call runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <string>

#include "base/GeneralSettings.h"
#include "base/MessageDispatcher.h"
#include "browser/BrowserWindow.h"
#include "include/cef_browser.h"
#include "include/cef_values.h"
#include "windows/IncomingCallList.h"
#include "windows/MainFrameController.h"
#include "windows/NotificationList.h"
#include "windows/TrayController.h"

class CBrowserManager;
class CHttpClient;
class CIniFile;
class CLogUploader;
class IClientHandlerOperationInterface;
class CSettingWindowLauncher;
class CUpdater;

// The service login handed to requesters; an empty ticket means not logged in.
struct LoginInfo {
  int uid = 0;
  int unit_id = 0;
  CefString ticket;
};

// The robot reply mode as the workbench page sets it: 0, 1 or 2.
typedef int ReplyMode;

// The screen-capture library's export "PrScrn": true when a capture was left on the clipboard.
typedef BYTE(__cdecl* PrScrnFunction)(int, int, int, int);

class CMainContext : public CBrowserWindow::Delegate,
                     public IMessageReceiver,
                     public ITrayHandler,
                     public IMainFrameContrllerHandler,
                     public INotificationHandler,
                     public IGeneralSettingsHandler,
                     public IIncomingCallHandler {
 public:
  // The single instance, made on first use.
  static CMainContext* GetInstance();
  // Deletes the single instance and clears it.
  static void DeleteInstance();

  CMainContext() = default;
  // Removes the services in their fixed order.
  ~CMainContext() override;
  CMainContext(const CMainContext&) = delete;
  CMainContext& operator=(const CMainContext&) = delete;

  // Creates the services in their fixed order; always 1.
  int Init(HINSTANCE instance);

  // False, out untouched, while the ticket is empty.
  bool GetLoginInfo(LoginInfo* out) const;
  // The interactive screen capture; true when a capture is on the clipboard.
  bool TakeScreenshot();
  void StopRefreshAnimation(int unused);

  // What the browser windows report (their delegate). Slots 0 to 8 send
  // their event to the workbench and do nothing without it.
  void OnChangeDialog(int dialogId) override;
  // Also sends the WeChat list through the browser manager, with or without
  // a workbench.
  void OnWechatLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) override;
  void OnRobotReply(int dialogId, const CefString& reply) override;
  void OnUpdateReplyList(const CefString& json) override;
  void RequestBaseInfo() override;
  void NotifyMute(bool mute) override;
  void NotifyBalloonTipClick(int group_id) override;
  void NotifyIncomingCallTipClick(int action) override;
  void NotifySwitchToServer() override;
  void SetTrayTip(const std::string& text) override;
  void SetLoginInfo(CefRefPtr<CefBrowser> browser, int uid, int unit_id, const CefString& ticket) override;
  void FlashMainWindow() override;
  void StartTrayFlash() override;
  void ShowNotification(const CefString& title, const CefString& content, const CefString& avatar,
                        CefRefPtr<CefValue> data) override;
  void ShowIncomingCall(const CefString& text) override;
  void CloseIncomingCalls() override;
  void SetReplyMode(int mode) override;
  void EnableNavigation(bool isLoading, bool canGoBack, bool canGoForward) override;

  // TIMER_MAIN_TICK, the update-done message and the screenshot hot key.
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;

  void OnTrayExit() override;
  void OnTrayOpen() override;

  void OnQuit() override;
  void OnStartUpdate() override;
  void OnGoBack() override;
  void OnGoForward() override;
  void OnRefresh() override;
  void OnShowSettings() override;

  void OnNotificationClick(CefRefPtr<CefValue> data) override;
  void OnMuteChanged(bool mute) override;
  void OnIncomingCallClick(int action) override;

  // Every pointer is owned, null until Init sets it.
  CMessageDispatcher* m_pDispatcher = nullptr;
  CTrayController* m_pTray = nullptr;
  CBrowserManager* m_pBrowserManager = nullptr;
  CHttpClient* m_pHttpClient = nullptr;
  CUpdater* m_pUpdater = nullptr;
  CIniFile* m_pIniFile = nullptr;
  CGeneralSettings* m_pGeneralSettings = nullptr;
  CMainFrameController* m_pMainFrameController = nullptr;
  CSettingWindowLauncher* m_pSettingWindowLauncher = nullptr;
  CNotificationList* m_pNotificationList = nullptr;
  CIncomingCallList* m_pIncomingCallList = nullptr;
  int m_uid = 0;
  int m_unitId = 0;
  CefString m_ticket;
  HMODULE m_hScreenshotLib = nullptr;
  PrScrnFunction m_pfnScreenshot = nullptr;
  HINSTANCE m_hInstance = nullptr;
  ReplyMode m_replyMode = 1;
  HWND m_hHotKeyWnd = nullptr;
  WORD m_hotKeyId = 0;
  CLogUploader* m_pLogUploader = nullptr;

 private:
  // What the destructor undoes: the id alone cannot tell, as an atom of 0xC000
  // gives the id 0, and an atom that could not be added still gives an id
  // that registers.
  bool m_hotKeyAdded = false;
  bool m_hotKeyRegistered = false;

  // The workbench's page events, or null without a workbench.
  IClientHandlerOperationInterface* Workbench() const;
  // The workbench window's browser, or null.
  CefRefPtr<CefBrowser> WorkbenchBrowser() const;
  void RegisterScreenshotHotKey();
  void OnScreenshotHotKey();
  // The main frame's window, or null.
  HWND MainFrameWindow() const;
  void BringMainFrameToFront();
};

// "console.log" in the data folder's "log" folder (UTF-8), or the bare name
// without a data folder.
std::string GetConsoleLogFile();
