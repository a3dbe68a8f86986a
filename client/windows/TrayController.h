// The program's icon in the notification area: opens the main frame on a
// click, offers "打开" and "退出" on a right click, and flashes while new
// messages wait. Lives on the main dispatcher, on the user-interface thread.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "base/MessageDispatcher.h"

// What the tray's clicks and menu ask of the application.
class ITrayHandler {
 public:
  virtual ~ITrayHandler() = default;
  virtual void OnTrayExit() = 0;
  virtual void OnTrayOpen() = 0;
};

// Menu command ids and the icon's resource ids.
constexpr UINT kTrayMenuOpen = 1;
constexpr UINT kTrayMenuExit = 123;
constexpr UINT kTrayIconId = 135;
constexpr UINT kTrayAlternateIconId = 137;
// The tooltip field's 128 UTF-16 units hold 127 and the terminator.
constexpr size_t kTrayTipUnits = 127;

class CTrayController : public IMessageReceiver {
 public:
  // Neither is owned; the handler may be null (clicks then do nothing).
  CTrayController(CMessageDispatcher* dispatcher, ITrayHandler* handler);
  // Leaves the dispatcher, then deletes the icon.
  ~CTrayController() override;
  CTrayController(const CTrayController&) = delete;
  CTrayController& operator=(const CTrayController&) = delete;

  // Registers the callback message and adds the icon; 0 (and no icon) when
  // the dispatcher has no window to take the message.
  int Init(HINSTANCE instance);
  // The icon's callbacks, the menu's WM_COMMAND and TIMER_TRAY_FLASH.
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;
  // Ends flashing and shows the normal icon.
  void StopFlash();
  // Replaces the tooltip, cut to what the field holds, and updates the icon.
  void SetTip(const std::wstring& tip);

  // 1 while TIMER_TRAY_FLASH runs; whoever starts the timer sets it.
  int m_flashing = 0;

 private:
  void OnIconEvent(LPARAM event);
  void ShowMenu();

  NOTIFYICONDATAW m_iconData = {};
  CMessageDispatcher* m_pDispatcher;  // not owned
  UINT m_callbackMessage = 0;
  int m_menuCommandRegistered = 0;
  int m_iconPhase = 1;  // 1: the normal icon shows
  ITrayHandler* m_pHandler;  // not owned
  HICON m_hNormalIcon = nullptr;
  HICON m_hAlternateIcon = nullptr;
};

// The longest beginning of text that fits in `units` UTF-16 units without
// splitting a character (a surrogate pair stays whole or goes).
std::wstring CutToUtf16Units(const std::wstring& text, size_t units);
