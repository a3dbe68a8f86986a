// Browsers of the CEF stand-in. A browser has one object in the browser
// process and one in the render process that shows its pages; both carry
// the same identifier. The browser process's side also has a host: the
// native window, the client and the close.
#pragma once

#include <vector>

#include "include/cef_base.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/internal/cef_types_wrappers.h"
#include "include/internal/cef_win.h"

class CefBrowserHost;
class CefClient;
class CefRequestContext;

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  // The browser process's host; null in a render process.
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;
  // Loads the main frame's page again.
  virtual void Reload() = 0;
  virtual void ReloadIgnoreCache() = 0;
  virtual void StopLoad() = 0;
  // Unique in the program run, from 1 on.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(int64 identifier) = 0;
  virtual size_t GetFrameCount() = 0;
  virtual void GetFrameIdentifiers(std::vector<int64>& identifiers) = 0;
  // From the browser process only to PID_RENDERER, from a render process
  // only to PID_BROWSER. The message is copied at once and delivered later
  // on the receiving side's queue. False for a wrong target, an invalid
  // message or a browser whose other side is gone.
  virtual bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Asynchronous: when the UI queue runs the creation, the browser's native
  // window is made from the window info, OnAfterCreated runs, then the first
  // navigation to `url`. A null request context means the global one. False
  // only before CefInitialize; a failed creation is not reported.
  static bool CreateBrowser(const CefWindowInfo& windowInfo,
                            CefRefPtr<CefClient> client,
                            const CefString& url,
                            const CefBrowserSettings& settings,
                            CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Asks the life-span handler's DoClose (once per browser): true leaves the
  // native window to the program, false makes CEF post WM_CLOSE to the
  // window's top-level ancestor. OnBeforeClose follows the window's end.
  virtual void CloseBrowser(bool force_close) = 0;
  virtual void SetFocus(bool focus) = 0;
  // The browser's own native window; null once it is gone.
  virtual CefWindowHandle GetWindowHandle() = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
  virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
  // Opens this browser's DevTools in a browser of their own, made at once
  // (on the UI thread; posted there from others) with the window info,
  // client and settings; while they are open a further call only focuses
  // them. A non-empty point inspects the element there.
  virtual void ShowDevTools(const CefWindowInfo& windowInfo,
                            CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings,
                            const CefPoint& inspect_element_at) = 0;
  // Detaches the DevTools at once and closes their browser as CloseBrowser
  // does (DoClose of its client, OnBeforeClose once its window is gone).
  virtual void CloseDevTools() = 0;
  // True from ShowDevTools until CloseDevTools or the end of the DevTools
  // browser.
  virtual bool HasDevTools() = 0;
  virtual void SetMouseCursorChangeDisabled(bool disabled) = 0;
  virtual bool IsMouseCursorChangeDisabled() = 0;
};
