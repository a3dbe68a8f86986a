// The entry of every process kind of Client and the browsers' user agent.
#pragma once

#include <windows.h>

#include <string>

#include "include/cef_app.h"

// A CEF sub-process returns its exit code; the browser process runs until
// its host window is destroyed and returns 0.
int APIENTRY wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// The application object of the process kind: the render process gets the
// render application, every other kind the browser application.
CefRefPtr<CefApp> MakeApplication(CefRefPtr<CefCommandLine> command_line);

// "Mozilla/5.0 (Windows NT <os>; <bitness>) ... ZEL_PC/<file version>".
std::string BuildUserAgent();
