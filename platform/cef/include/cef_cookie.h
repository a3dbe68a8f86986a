// Cookie storage of the CEF stand-in. Only the global manager's existence is
// modelled; requests for it are counted for tests.
#pragma once

#include "include/cef_base.h"
#include "include/cef_callback.h"

class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The one global manager; the callback, when given, runs later on the IO
  // thread once the storage is ready.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);
};
