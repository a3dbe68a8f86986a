// Render-process events of the application, called on the render thread.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_dom.h"
#include "include/cef_frame.h"
#include "include/cef_load_handler.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Every member defaults to doing nothing, returning null or returning false, so an application
// overrides only what it uses.
class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  // extra_info is what the browser process filled in (read-only).
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {}
  virtual void OnWebKitInitialized() {}
  // The browser here is the render process's side: it has the same identifier as the browser
  // process's side, and its GetHost is null.
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {}
  // Null by default, so no render-side load handler is supplied.
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  // The context is entered while these run.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {}
  // Ends a context that OnContextCreated announced, as when LoadURL puts a new page in the frame.
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {}
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context,
                                   CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stackTrace) {}
  // node is null when nothing is focused.
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node) {}
  // Messages that the browser process sent with SendProcessMessage to PID_RENDERER. They arrive
  // later, as this process's own read-only copy.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                        CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    // Not handled, as with the client's matching method.
    return false;
  }
};

#pragma GCC diagnostic pop
