/*
 * Connects the workbench client handler to its ZELDelegate. The delegate's query handler is added
 * to the handler's set, and main-frame load ends and loading-state changes are forwarded to the
 * delegate while one is attached.
 */
#include "browser/zel_handler.h"

#include "browser/zel_msg_handler.h"
#include "include/wrapper/cef_helpers.h"

namespace zel {

ZELHandler::ZELHandler(ZELDelegate* delegate, HandlerDelegate* handler_delegate, const std::string& start_url)
    : ClientHandler(handler_delegate, start_url), m_zelDelegate(delegate) {}

// The query handler receives the delegate pointer as it is at this moment.
void ZELHandler::CreateQueryHandlers() { m_queryHandlers.insert(CreateHandler(m_zelDelegate)); }

void ZELHandler::DetachDelegate() {
  ClientHandler::DetachDelegate();
  // The pointer is cleared after the base detach, so later load callbacks find it null and are
  // skipped.
  m_zelDelegate = nullptr;
}

void ZELHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  CEF_REQUIRE_UI_THREAD();
  // Load ends of sub-frames are not reported.
  if (m_zelDelegate && frame && frame->IsMain()) m_zelDelegate->OnMainFrameLoadEnd(browser, frame, httpStatusCode);
}

void ZELHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                      bool isLoading,
                                      bool canGoBack,
                                      bool canGoForward) {
  CEF_REQUIRE_UI_THREAD();
  if (m_zelDelegate) m_zelDelegate->OnLoadingStateChange(browser, isLoading, canGoBack, canGoForward);
}

}  // namespace zel
