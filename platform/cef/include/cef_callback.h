// Completion callbacks of the CEF stand-in.
#pragma once

#include "include/cef_base.h"

class CefCompletionCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};
