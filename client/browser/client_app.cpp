/*
 * Decides which kind of CEF process is running from the command line's "type" switch.
 */
#include "browser/client_app.h"

namespace client {

namespace {
const char kProcessType[] = "type";
const char kRendererProcess[] = "renderer";
}  // namespace

ClientApp::ProcessType ClientApp::GetProcessType(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line->HasSwitch(kProcessType)) return BrowserProcess;
  // The comparison is case-sensitive, so "Renderer" counts as another process.
  if (command_line->GetSwitchValue(kProcessType).ToString() == kRendererProcess) return RendererProcess;
  return OtherProcess;
}

}  // namespace client
