// Keyboard focus of a browser.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Every member has a default that does nothing or returns false, so a client overrides only the
// events it needs, and the defaults never cancel a focus change.
class CefFocusHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_focus_source_t FocusSource;

  virtual void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) {}
  // True cancels the focus change.
  virtual bool OnSetFocus(CefRefPtr<CefBrowser> browser, FocusSource source) { return false; }
  virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) {}
};

#pragma GCC diagnostic pop
