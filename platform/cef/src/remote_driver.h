// The remote channel of the page-event driver: when the environment variable
// ZEL_CEF_DRIVER names a path, CefInitialize listens there on a Unix stream
// socket (mode 0600) for one test at a time, which plays the program's pages
// with one JSON object per line; the browser process's events go back the
// same way. Without the variable nothing listens.
#pragma once

#include <string>

#include "include/internal/cef_string.h"

namespace cef_internal {

void StartRemoteDriver();
// Closes the socket and removes its path; nothing is reported afterwards.
void StopRemoteDriver();

// Reports for the test; kept until one is connected.
void ReportBrowserCreated(int browser_id, const std::string& url);
void ReportScriptRun(int browser_id, const CefString& code);

}  // namespace cef_internal
