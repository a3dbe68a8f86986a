// Request contexts: the storage (cache, cookies) that browsers use. Contexts
// with the same cache path share one storage; an empty path keeps a storage
// of the context's own in memory.
#pragma once

#include "include/cef_base.h"
#include "include/internal/cef_types_wrappers.h"

class CefRequestContextHandler : public virtual CefBaseRefCounted {};

class CefRequestContext : public virtual CefBaseRefCounted {
 public:
  // The context whose cache path is CefSettings' cache_path; null before
  // CefInitialize.
  static CefRefPtr<CefRequestContext> GetGlobalContext();
  // A new context; null before CefInitialize.
  static CefRefPtr<CefRequestContext> CreateContext(const CefRequestContextSettings& settings,
                                                    CefRefPtr<CefRequestContextHandler> handler);

  virtual bool IsSame(CefRefPtr<CefRequestContext> other) = 0;
  // Same storage.
  virtual bool IsSharingWith(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsGlobal() = 0;
  virtual CefRefPtr<CefRequestContextHandler> GetHandler() = 0;
  virtual CefString GetCachePath() = 0;
};
