// The incoming-call popups. Declared as far as the application uses them so
// far; the popups come with the list.
#pragma once

#include "include/cef_base.h"

// What a click on an incoming-call popup asks of the application:
// 1 answer, 2 reject, 0 the popup's body.
class IIncomingCallHandler {
 public:
  virtual ~IIncomingCallHandler() = default;
  virtual void OnIncomingCallClick(int action) = 0;
};

class CIncomingCallList {
 public:
  // Closes the open popups.
  virtual ~CIncomingCallList() = default;
  virtual void Show(const CefString& text, IIncomingCallHandler* handler) = 0;
  // Closes every open popup with result 1.
  virtual void CloseAll() = 0;
};
