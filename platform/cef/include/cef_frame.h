// Frames of a browser's page.
#pragma once

#include "include/cef_base.h"

class CefBrowser;
class CefV8Context;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  // False once the frame has gone away.
  virtual bool IsValid() = 0;
  // Clipboard commands in the frame's page.
  virtual void Paste() = 0;
  virtual bool IsMain() = 0;
  virtual CefString GetName() = 0;
  virtual int64 GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The frame's script context; render process only, null without one.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
};
