// The tray icon. Declared as far as the application uses it so far; the
// icon itself comes with the tray.
#pragma once

#include <string>

#include "app/MessageDispatcher.h"

// What the tray's menu and clicks ask of the application.
class ITrayHandler {
 public:
  virtual ~ITrayHandler() = default;
  virtual void OnTrayExit() = 0;
  virtual void OnTrayOpen() = 0;
};

class CTrayController : public IMessageReceiver {
 public:
  // Ends flashing and shows the normal icon.
  virtual void StopFlash() = 0;
  // Replaces the icon's tooltip and updates the icon.
  virtual void SetTip(const std::wstring& tip) = 0;

  // 1 while TIMER_TRAY_FLASH runs; whoever starts the timer sets it.
  int m_flashing = 0;
};
