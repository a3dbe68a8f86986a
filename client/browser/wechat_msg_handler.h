// The web-WeChat page's queries ("cefQuery"): each command the injected
// script sends is checked and handed to the WeChat window.
#pragma once

#include <string>

#include "browser/WechatDelegate.h"
#include "include/wrapper/cef_message_router.h"

namespace wechat {

// The frame is a main frame at one of the two web-WeChat origins.
bool IsWechatMainFrame(CefRefPtr<CefFrame> frame);

class Handler : public CefMessageRouterBrowserSide::Handler {
 public:
  // delegate is not owned and may be null.
  explicit Handler(WechatDelegate* delegate) : m_delegate(delegate) {}

  // Takes a command of a web-WeChat main frame: true when it was answered
  // (or, for a screenshot without capture, is kept open).
  bool OnQuery(CefRefPtr<CefBrowser> browser,
               CefRefPtr<CefFrame> frame,
               int64 query_id,
               const CefString& request,
               bool persistent,
               CefRefPtr<Callback> callback) override;

 private:
  // The commands whose "values" is an object; false when not handled.
  bool RunObjectCommand(const std::string& type,
                        CefRefPtr<CefDictionaryValue> values,
                        CefRefPtr<CefBrowser> browser,
                        CefRefPtr<Callback> callback);

  WechatDelegate* m_delegate;  // not owned
};

}  // namespace wechat
