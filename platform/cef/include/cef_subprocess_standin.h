// Stand-in only. The platform starts each sub-process as a new run of the
// program, whose entry makes the application for that process kind and hands
// it to CefExecuteProcess. Here sub-processes run inside the browser process,
// so the program's entry for this platform names that step once: the render
// processes that CefBrowserHost::CreateBrowser starts then run the
// application it makes from a command line with "--type=renderer".
#pragma once

#include <functional>

#include "include/cef_app.h"
#include "include/cef_command_line.h"

using CefSubprocessAppFactory = std::function<CefRefPtr<CefApp>(CefRefPtr<CefCommandLine> command_line)>;
void CefSetSubprocessAppFactory(CefSubprocessAppFactory factory);
