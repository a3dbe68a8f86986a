// Process start-up and the message loop of the CEF stand-in.
//
// One OS process hosts the browser process and, in tests, any number of
// render processes (see cef_task.h). Sub-processes are not started as
// programs of their own: CefExecuteProcess returns 0 at once for a command
// line with a non-empty "type" switch.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_resource_bundle_handler.h"
#include "include/cef_scheme.h"
#include "include/internal/cef_types_wrappers.h"
#include "include/internal/cef_win.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefApp : public virtual CefBaseRefCounted {
 public:
  // process_type is empty for the browser process.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                             CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

#pragma GCC diagnostic pop

// -1 for the browser process: no "type" switch, or one with an empty value;
// a sub-process, after the application has seen its command line, returns
// its exit code 0.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info);

// Browser process: on the calling thread, which becomes the UI thread.
// Only the single-threaded message loop is modelled: multi_threaded_message_loop
// set to 1 fails.
bool CefInitialize(const CefMainArgs& args,
                   const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);

// Runs the UI thread's message loop until CefQuitMessageLoop.
void CefRunMessageLoop();
void CefQuitMessageLoop();

// Drops every queue, render process and browser, and the application.
void CefShutdown();
