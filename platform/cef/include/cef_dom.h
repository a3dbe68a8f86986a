// Document nodes of the CEF stand-in; only what focus changes report is
// modelled.
#pragma once

#include "include/cef_base.h"

class CefDOMNode : public virtual CefBaseRefCounted {
 public:
  // True for an editable field (input, text area, content-editable element).
  virtual bool IsEditable() = 0;
};
