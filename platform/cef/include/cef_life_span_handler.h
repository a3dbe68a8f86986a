// A browser's life: popups, creation, close.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/internal/cef_types_wrappers.h"
#include "include/internal/cef_win.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefClient;

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // True cancels the popup; otherwise CEF makes it with the window info,
  // client and settings as left here.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser,
                             CefRefPtr<CefFrame> frame,
                             const CefString& target_url,
                             const CefString& target_frame_name,
                             WindowOpenDisposition target_disposition,
                             bool user_gesture,
                             const CefPopupFeatures& popupFeatures,
                             CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client,
                             CefBrowserSettings& settings,
                             bool* no_javascript_access) {
    return false;
  }
  // The browser and its native window exist.
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
  // A close was requested: true when the program destroys the native window
  // itself, false to have CEF post WM_CLOSE to the top-level window.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
  // The native window is gone; the browser turns invalid after this.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

#pragma GCC diagnostic pop
