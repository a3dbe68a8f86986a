// The workbench browser window: a child of the browser host child window on
// the shared cookie folder, whose client is zel::ZELHandler. It hands the
// workbench page's commands to the application and the browser manager, and
// sends native events to the page as "client:on:<name>" messages. UI thread
// only.
#pragma once

#include <windows.h>

#include <string>

#include "browser/BrowserWindow.h"
#include "browser/IClientHandlerOperationInterface.h"
#include "browser/ZELDelegate.h"
#include "include/cef_values.h"

class CZELBrowserWindow : public CBrowserWindow, public IClientHandlerOperationInterface, public ZELDelegate {
 public:
  // Neither delegate is owned.
  CZELBrowserWindow(CBrowserWindow::Delegate* application, CBrowserWindow::ManagerDelegate* manager);

  // HandlerDelegate
  // Workbench downloads keep the client handler's own handling (save dialog).
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  // A complete download: the folder holding the file is opened, never the
  // file itself.
  void OnDownloadComplete(CefRefPtr<CefBrowser> browser,
                          CefRefPtr<CefDownloadItem> download_item,
                          CefRefPtr<CefDownloadItemCallback> callback) override;
  // The title goes to the browser host child window.
  void OnSetTitle(std::string title) override;
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override;

  // A visible child of parent at 0,0 with zero size.
  HWND CreateHostWindow(HWND parent, LPCWSTR className, int x, int y, int width, int height,
                        HINSTANCE instance) override;
  // The shared folder "gen-cookies".
  void InitCookiePath() override;
  // The host window to (0, 0, width, height), Z order kept.
  void Resize(int width, int height) override;
  CefRefPtr<client::ClientHandler> CreateClientHandler(const CefString& startUrl) override;

  // IClientHandlerOperationInterface
  void SendLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) override;
  void SendChangeDialog(int dialogId) override;
  void SendBaseInfo() override;
  void SendRobotReply(int dialogId, const CefString& reply) override;
  void SendLoginOut(const CefString& uin) override;
  void SendUpdateWechats(const CefString& json) override;
  void SendUpdateReplyList(const CefString& json) override;
  void SendSetMute(bool mute) override;
  void SendClickBalloonTip(int groupId) override;
  void SendClickIncomingCallTip(int action) override;
  void SendSwitchToServer() override;

  // ZELDelegate: each does nothing without the delegate it needs.
  void OnBaseInfo(CefRefPtr<CefBrowser> browser, int uid, int unit_id, const CefString& ticket) override;
  void InsertInput(int dialogId, const CefString& text, bool isRobot) override;
  void SwitchWXWindow(bool show) override;
  void ToPassport() override;
  void Refresh() override;
  // "client:on:baseInfo" first, then the manager's load-end work.
  void OnMainFrameLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  // Only for this window's own browser.
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack, bool canGoForward) override;
  void ShowBigPic(const CefString& url) override;
  // Logs every WeChat window out when manage mode is entered or left.
  void ToManageMode(int mode) override;
  void AddWechat() override;
  void SwitchWechat(const CefString& uin, const CefString& nick) override;
  // The page hears of the logout before the WeChat window closes.
  void CloseWechat(const CefString& uin, const CefString& nick) override;
  void WindowStyleChange(int left, int right) override;
  void JumpChatPosition(const CefString& msgId) override;
  void ChangePattern(int pattern) override;
  void GetChannelId(const CefString& uin, int channelId) override;
  void JumpWxItem(const CefString& uin, const CefString& NickName, const CefString& RemarkName) override;
  void FlashCaption() override;
  void FlashTray() override;
  // A notification whose click data is a value holding the int groupId.
  void ShowToolTip(const CefString& caption, const CefString& content, int groupId) override;
  void ShowIncomingCallTip(const CefString& text) override;
  void CloseIncomingCallTip() override;

  bool IsManageMode() const { return manageMode != 0; }

 private:
  // "client:on:<name>" with the argument at index 0 (none for null) to the
  // page's render process; dropped without a browser.
  void SendEvent(const char* name, CefRefPtr<CefValue> argument = nullptr);
  void SendText(const char* name, const CefString& text);
  void SendInt(const char* name, int value);

  int manageMode = 0;
};
