#include "browser/client_app_browser.h"

#include "include/cef_cookie.h"
#include "include/wrapper/cef_helpers.h"

namespace client {

void ClientAppBrowser::OnBeforeCommandLineProcessing(const CefString& process_type,
                                                     CefRefPtr<CefCommandLine> command_line) {
  // Only the browser process itself.
  if (!process_type.empty()) return;
  command_line->AppendSwitch("disable-gpu");
  command_line->AppendSwitch("disable-gpu-compositing");
}

void ClientAppBrowser::OnContextInitialized() {
  CEF_REQUIRE_UI_THREAD();
  // Makes the global cookie manager exist once the browser context does.
  CefCookieManager::GetGlobalManager(nullptr);
}

}  // namespace client
