// The entry of every process kind of Client and the browsers' user agent.
#pragma once

#include <windows.h>

#include <initializer_list>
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

// A secret of the deployment settings, and whether it is the placeholder
// that the build has when a deployment gives none.
struct DeploymentSecret {
  const char* value;
  bool placeholder;
};

// Holds each of the deployment's own secrets (CHeldSecrets). Placeholders
// are no secrets: held, their words ("password" among them) would leave
// every record.
void HoldDeploymentSecrets(std::initializer_list<DeploymentSecret> secrets);
