// The client handler of every web-WeChat browser: adds the page's query
// handler, reports the login page as a logout and injects the page script
// once per page load, when both the page's script context exists and its
// load has ended.
#pragma once

#include <string>

#include "browser/WechatDelegate.h"
#include "browser/client_handler.h"

namespace wechat {

class WechatHandler : public client::ClientHandler {
 public:
  // The script resource, type "JS".
  static constexpr int kInjectedScriptId = 141;

  // delegate and window are not owned and may be null (both are detached
  // together).
  WechatHandler(WechatDelegate* delegate, HandlerDelegate* window, const std::string& start_url);

  // CefClient
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;
  void CreateQueryHandlers() override;
  void DetachDelegate() override;

  // CefDownloadHandler: every download goes to the window, which picks the
  // silent download or the save dialog.
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;

  // CefLoadHandler
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;

  // The script as stored (UTF-16, byte-order mark first); empty when the
  // resource is missing or empty. Read again at every call.
  static CefString LoadInjectedScript();
  // Runs the script in the frame once both flags are set, then clears them.
  void InjectScript(CefRefPtr<CefFrame> frame);

 protected:
  bool m_contextCreated = false;  // "OnContextCreated" since the last injection
  bool m_pageLoaded = false;      // a web-WeChat load end since the last injection
  WechatDelegate* m_wechatDelegate;  // not owned
};

}  // namespace wechat
