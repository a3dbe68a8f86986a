// The workbench browser's CEF client: a client handler that carries the
// workbench page's query handler and reports the workbench's load end and
// loading state to the workbench window.
#pragma once

#include <string>

#include "browser/ZELDelegate.h"
#include "browser/client_handler.h"

namespace zel {

class ZELHandler : public client::ClientHandler {
 public:
  // Neither delegate is owned (both are detached together); start_url is
  // UTF-8.
  ZELHandler(ZELDelegate* delegate, HandlerDelegate* handler_delegate, const std::string& start_url);

  // The workbench's query handler, with the first browser.
  void CreateQueryHandlers() override;
  void DetachDelegate() override;

  // CefLoadHandler
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack, bool canGoForward) override;

 private:
  ZELDelegate* m_zelDelegate;  // not owned
};

}  // namespace zel
