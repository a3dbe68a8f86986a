// The new-message popups and their pending flag. Declared as far as the
// application and the main frame use them so far; the popups come with the list.
#pragma once

#include "include/cef_values.h"

// What a click on a notification asks of the application.
class INotificationHandler {
 public:
  virtual ~INotificationHandler() = default;
  virtual void OnNotificationClick(CefRefPtr<CefValue> data) = 0;
};

class CNotificationList {
 public:
  // Closes the open popups.
  virtual ~CNotificationList() = default;
  virtual void Show(const CefString& title, const CefString& content, const CefString& avatar,
                    CefRefPtr<CefValue> data, INotificationHandler* handler) = 0;

  // Set while a notification waits to be seen.
  bool IsPending() const { return m_pending != 0; }
  void ClearPending() { m_pending = 0; }

 protected:
  int m_pending = 0;
};
