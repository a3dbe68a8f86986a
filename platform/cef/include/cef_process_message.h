// Messages between the browser process and render processes.
#pragma once

#include "include/cef_values.h"

// A named message with an argument list. Sending copies it; the receiver gets
// its own copy, which is read-only.
class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  // A writable copy.
  virtual CefRefPtr<CefProcessMessage> Copy() = 0;
  virtual CefString GetName() = 0;
  // The message's own list; valid while the message lives.
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};
