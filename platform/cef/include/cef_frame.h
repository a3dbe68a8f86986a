// Frames of a browser's page.
#pragma once

#include "include/cef_base.h"

class CefBrowser;
class CefV8Context;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  // False once the frame has gone away (its page was left or its browser
  // closed).
  virtual bool IsValid() = 0;
  // Clipboard commands in the frame's page.
  virtual void Paste() = 0;
  // Runs script in the frame's page (recorded; there is no script engine).
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  // Navigates the frame: OnBeforeBrowse, then the new page replaces the
  // old one's script context.
  virtual void LoadURL(const CefString& url) = 0;
  virtual bool IsMain() = 0;
  virtual CefString GetName() = 0;
  virtual int64 GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The frame's script context; render process only, null without one.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
};
