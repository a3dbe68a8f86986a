// Test driver: the user at the keyboard and the desktop around the program:
// hot keys, taskbar flashes, monitors and COM.
#pragma once

#include <vector>

#include <windows.h>

namespace win32::testing {

// The user presses a key combination (MOD_* flags without MOD_NOREPEAT):
// posts WM_HOTKEY to the registration that holds it. False when none does
// or the post fails.
bool PressHotKey(UINT modifiers, UINT vk);

// Another program holds the combination while the scope lives.
class HotKeyTakenScope {
 public:
  HotKeyTakenScope(UINT modifiers, UINT vk);
  ~HotKeyTakenScope();
  HotKeyTakenScope(const HotKeyTakenScope&) = delete;
  HotKeyTakenScope& operator=(const HotKeyTakenScope&) = delete;

 private:
  UINT modifiers_;
  UINT vk_;
};

struct HotKeyRegistration {
  HWND hwnd;
  int id;
  UINT modifiers;  // as registered, MOD_NOREPEAT included
  UINT vk;
};
std::vector<HotKeyRegistration> HotKeys();

// Every FlashWindowEx call on a valid window, in order.
std::vector<FLASHWINFO> FlashLog();

// Monitors, the primary one first; back to the single default monitor with
// an empty list.
struct Monitor {
  RECT area;
  RECT work;
};
void SetMonitors(const std::vector<Monitor>& monitors);

// COM initialisations that the calling thread holds.
int ComInitCount();

// CoInitialize fails with `result` while the scope lives.
class ComFailureScope {
 public:
  explicit ComFailureScope(HRESULT result);
  ~ComFailureScope();
  ComFailureScope(const ComFailureScope&) = delete;
  ComFailureScope& operator=(const ComFailureScope&) = delete;
};

// Forgets hot keys, flashes and monitor settings.
void ResetDesktop();

}  // namespace win32::testing
