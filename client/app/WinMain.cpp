/*
 * Starts every process kind: it holds the deployment secrets, sets up fault catching, logging and
 * COM, then lets CEF run a sub-process to its exit code. Only the browser process goes on to
 * RunBrowserProcess, which initialises CEF with settings that carry the user agent built here,
 * creates the main context and the host window, sizes the workbench to that window and runs CEF's
 * message loop until the loop quits. Teardown deletes the context before CEF shuts down, then ends
 * logging, fault catching and COM.
 */
#include "base/Logging.h"

#include "app/WinMain.h"

#include <cstdio>

#include "DeploymentSettings.h"
#include "FaultCatch.h"
#include "base/DataFolders.h"
#include "base/HeldSecrets.h"
#include "app/HostWindow.h"
#include "app/MainContext.h"
#include "base/common/OsVersion.h"
#include "base/common/PathUtil.h"
#include "base/common/Version.h"
#include "base/log.h"
#include "browser/BrowserManager.h"
#include "browser/client_app_browser.h"
#include "include/cef_app.h"
#include "renderer/client_app_renderer.h"
#include "windows/DuiLib.h"
#include "windows/MainFrame.h"

namespace {

typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE, PBOOL);

std::string OsPart() {
  OsVersionInfo info = {};
  // The table lookup comes first, probing only when it fails, and "Unknown" only when both fail;
  // otherwise major and minor become text, so 10 and 0 give "10.0".
  if (!IdentifyOsFromTable(info) && !IdentifyOsByProbing(info)) return "Unknown";
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", static_cast<int>(info.majorVersion), static_cast<int>(info.minorVersion));
  return text;
}

// Empty when IsWow64Process is missing or fails.
std::string BitnessPart() {
  // IsWow64Process is looked up at run time, so the program still starts where kernel32 does not
  // export it.
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  auto is_wow64 = kernel ? reinterpret_cast<IsWow64ProcessFunction>(GetProcAddress(kernel, "IsWow64Process")) : nullptr;
  BOOL wow64 = FALSE;
  if (!is_wow64 || !is_wow64(GetCurrentProcess(), &wow64)) return "";
  // "WOW64" means a 32-bit process on 64-bit Windows; any other successful answer gives "32".
  return wow64 ? "WOW64" : "32";
}

void FillSettings(CefSettings& settings) {
  settings.no_sandbox = 1;
  // CefRunMessageLoop below runs CEF's loop on this thread, which needs the multi-threaded loop
  // off.
  settings.multi_threaded_message_loop = 0;
  settings.log_severity = LOGSEVERITY_ERROR;
  settings.ignore_certificate_errors = 0;
  CefString(&settings.user_agent).FromString(BuildUserAgent());
  // Cookies and cache go to "gen-cookies" inside the data folder's "cookie" folder.
  CefString(&settings.cache_path) = JoinPath(GetDataSubDir(L"cookie"), L"gen-cookies");
  CefString(&settings.locale) = "zh-CN";
  CefString(&settings.accept_language_list) = "zh-CN,zh";
}

// Null while the context has no controller or the controller has no frame.
HWND MainFrameWindow() {
  CMainFrameController* controller = CMainContext::GetInstance()->m_pMainFrameController;
  CMainFrame* frame = controller ? controller->GetMainFrame() : nullptr;
  return frame ? frame->GetHWND() : nullptr;
}

// The browser process from CEF's start to the end of its message loop.
void RunBrowserProcess(HINSTANCE instance, const CefMainArgs& main_args, CefRefPtr<CefApp> app) {
  CleanOldFiles();
  CefSettings settings;
  FillSettings(settings);
  CefInitialize(main_args, settings, app, nullptr);
  // DuiLib gets the module instance before the context's Init runs, and CEF is already initialised
  // by then.
  DuiLib::CPaintManagerUI::SetInstance(instance);
  CMainContext::GetInstance()->Init(instance);
  LoadStringW(instance, kHostTitleStringId, g_szHostWindowTitle, kHostTitleLength);
  RegisterHostWindowClass(instance);
  // The host window is made a child of the main frame's window, which can only be found after
  // Init; when it cannot be created, CEF and the context are torn down and no loop runs.
  if (!CreateHostChildWindow(instance, MainFrameWindow())) {
    CefShutdown();
    CMainContext::DeleteInstance();
    return;
  }
  CMainContext* context = CMainContext::GetInstance();
  context->m_pMainFrameController->AttachHostWindow();
  context->m_pBrowserManager->CreateWorkbench();
  RECT client;
  GetClientRect(g_hHostWindow, &client);
  // The workbench gets the host's client size: a client rectangle of 0, 0, 800, 600 gives 800 by
  // 600.
  context->m_pBrowserManager->Resize(client.right - client.left, client.bottom - client.top);
  // Blocks until CEF's loop quits; the context's services are then deleted while CEF is still up.
  CefRunMessageLoop();
  CMainContext::DeleteInstance();
  CefShutdown();
}

}  // namespace

CefRefPtr<CefApp> MakeApplication(CefRefPtr<CefCommandLine> command_line) {
  // Only a command line that ClientApp classifies as the render process gets the render
  // application.
  if (client::ClientApp::GetProcessType(command_line) == client::ClientApp::RendererProcess) {
    // With both page bridges.
    return new common::ClientAppRenderer();
  }
  return new client::ClientAppBrowser;
}

std::string BuildUserAgent() {
  std::string version;
  // A part that cannot be read leaves text in its place rather than failing: an unreadable version
  // gives "ZEL_PC/Unknown", and a failed WOW64 query gives "(Windows NT 10.0; )".
  if (!GetModuleFileVersionA(version)) version = "Unknown";
  const std::string os = OsPart();
  const std::string bitness = BitnessPart();
  char text[512];
  std::snprintf(text, sizeof text,
                "Mozilla/5.0 (Windows NT %s; %s) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/70.0.3538.7 "
                "Safari/537.36 ZEL_PC/%s",
                os.c_str(), bitness.c_str(), version.c_str());
  return text;
}

void HoldDeploymentSecrets(std::initializer_list<DeploymentSecret> secrets) {
  for (const DeploymentSecret& secret : secrets)
    if (!secret.placeholder) CHeldSecrets::Hold(secret.value);
}

int APIENTRY wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
  // Every process kind carries the FTP account; no record may show it.
  HoldDeploymentSecrets({{FTP_USER, FTP_USER_IS_PLACEHOLDER}, {FTP_PASSWORD, FTP_PASSWORD_IS_PLACEHOLDER}});
  FctInitializeWithDefaultSettings();
  InitLogging();
  // When COM cannot start, the process returns 0 before CEF runs, with logging and fault catching
  // still set up.
  if (FAILED(CoInitialize(nullptr))) return 0;
  CefMainArgs main_args(hInstance);
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(GetCommandLineW());
  CefRefPtr<CefApp> app = MakeApplication(command_line);
  // A sub-process gets its exit code (0 or more) once it ends; the browser process gets -1 and
  // goes on.
  const int exit_code = CefExecuteProcess(main_args, app, nullptr);
  if (exit_code >= 0) return exit_code;
  RunBrowserProcess(hInstance, main_args, app);
  google::ShutdownGoogleLogging();
  FctCleanup();
  CoUninitialize();
  return 0;
}
