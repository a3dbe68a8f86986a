// Base of the program's CEF application objects.
#pragma once

#include "include/cef_app.h"

namespace client {

class ClientApp : public CefApp {
 public:
  enum ProcessType {
    BrowserProcess,
    RendererProcess,
    OtherProcess,
  };

  ClientApp() = default;
  ClientApp(const ClientApp&) = delete;
  ClientApp& operator=(const ClientApp&) = delete;

  // No "type" switch: the browser process; "type" exactly "renderer": a render
  // process; any other value, the empty one included: another sub-process.
  static ProcessType GetProcessType(CefRefPtr<CefCommandLine> command_line);
};

}  // namespace client
