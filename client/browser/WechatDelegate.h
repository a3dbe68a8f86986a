// What the web-WeChat page reports to the WeChat window that owns the
// browser; called by the query handler on the UI thread.
#pragma once

#include "include/cef_browser.h"

class WechatDelegate {
 public:
  virtual void OnWechatLogin(CefRefPtr<CefBrowser> browser,
                             const CefString& uin,
                             const CefString& nick,
                             const CefString& head_img) = 0;
  // `uin` is empty when the page went back to the login page.
  virtual void OnWechatLogout(const CefString& uin) = 0;
  // JSON text of the chat that became current.
  virtual void OnSwitchContact(const CefString& json) = 0;
  // JSON text of the array of new message entries.
  virtual void OnGotMessages(const CefString& json) = 0;
  virtual void OnDownload(const CefString& /*url*/) {}
  virtual void OpenPopup(const CefString& url) = 0;
  virtual void OnJumpError(bool contact_found, bool position_found) = 0;
  virtual void OnGroupMessageLog(const CefString& uin, int time, int user_num) = 0;

 protected:
  ~WechatDelegate() = default;
};
