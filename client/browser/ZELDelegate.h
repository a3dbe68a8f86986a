// What the workbench page's commands and the workbench browser's load events
// reach: the workbench window. Every call arrives on the UI thread.
#pragma once

#include "include/cef_browser.h"
#include "include/cef_frame.h"

class ZELDelegate {
 public:
  // The service login the page hands over.
  virtual void OnBaseInfo(CefRefPtr<CefBrowser> browser, int uid, int unit_id, const CefString& ticket) = 0;
  virtual void InsertInput(int dialogId, const CefString& text, bool isRobot) = 0;
  // Shows or hides the WeChat windows.
  virtual void SwitchWXWindow(bool show) = 0;
  virtual void ToPassport() = 0;
  virtual void Refresh() = 0;
  virtual void OnMainFrameLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) = 0;
  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                    bool isLoading,
                                    bool canGoBack,
                                    bool canGoForward) = 0;
  virtual void ShowBigPic(const CefString& url) = 0;
  virtual void ToManageMode(int mode) = 0;
  virtual void AddWechat() = 0;
  virtual void SwitchWechat(const CefString& uin, const CefString& nick) = 0;
  virtual void CloseWechat(const CefString& uin, const CefString& nick) = 0;
  // Margins of the WeChat carrier.
  virtual void WindowStyleChange(int left, int right) = 0;
  virtual void JumpChatPosition(const CefString& msgId) = 0;
  // The reply mode: 0, 1 or 2.
  virtual void ChangePattern(int pattern) = 0;
  virtual void GetChannelId(const CefString& uin, int channelId) = 0;
  virtual void JumpWxItem(const CefString& uin, const CefString& NickName, const CefString& RemarkName) = 0;
  virtual void FlashCaption() = 0;
  virtual void FlashTray() = 0;
  virtual void ShowToolTip(const CefString& caption, const CefString& content, int groupId) = 0;
  virtual void ShowIncomingCallTip(const CefString& text) = 0;
  virtual void CloseIncomingCallTip() = 0;
  virtual ~ZELDelegate() {}
};
