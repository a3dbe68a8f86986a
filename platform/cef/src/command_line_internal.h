// The process's global command line, owned by the stand-in's start-up.
#pragma once

#include "include/cef_command_line.h"

namespace cef_internal {

// Parses the process's command line and installs it; writable until frozen.
CefRefPtr<CefCommandLine> InitGlobalCommandLine(const CefString& text);
void FreezeGlobalCommandLine();
void ClearGlobalCommandLine();

}  // namespace cef_internal
