// A download as handlers see it: the state when the handler was called.
#pragma once

#include "include/cef_base.h"

class CefDownloadItem : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual bool IsInProgress() = 0;
  virtual bool IsComplete() = 0;
  virtual bool IsCanceled() = 0;
  // Unique in the process, from 1.
  virtual uint32 GetId() = 0;
  virtual CefString GetURL() = 0;
  virtual CefString GetFullPath() = 0;
  // A base name: separators and control characters are "_".
  virtual CefString GetSuggestedFileName() = 0;
};
