// A navigation request as request handlers see it.
#pragma once

#include "include/cef_base.h"

// Reference counted through its virtual base, so CefRefPtr holders share one request; every member
// but Create is pure virtual.
class CefRequest : public virtual CefBaseRefCounted {
 public:
  // Holds cef_transition_type_t values such as TT_LINK or TT_RELOAD.
  typedef cef_transition_type_t TransitionType;

  static CefRefPtr<CefRequest> Create();

  virtual bool IsReadOnly() = 0;
  virtual CefString GetURL() = 0;
  virtual void SetURL(const CefString& url) = 0;
  virtual CefString GetMethod() = 0;
  virtual void SetMethod(const CefString& method) = 0;
  virtual TransitionType GetTransitionType() = 0;
};
