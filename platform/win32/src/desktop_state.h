// Shared state of the desktop stand-in (hot keys, flashes, monitors, COM)
// for the test driver.
#pragma once

#include <mutex>
#include <vector>

#include "win32/desktop.h"

namespace win32::internal {

struct HotKey {
  HWND hwnd;  // null: posted to `thread`
  DWORD thread;
  int id;
  UINT modifiers;
  UINT vk;
  bool foreign;  // held by another program (driver)
};

struct MonitorState {
  RECT area;
  RECT work;
};

struct Desktop {
  std::mutex mutex;
  std::vector<HotKey> hot_keys;
  std::vector<FLASHWINFO> flashes;
  std::vector<MonitorState> monitors;  // primary first
  HRESULT com_failure = S_OK;
};

Desktop& DesktopState();

// The modifier bits that make a combination; MOD_NOREPEAT only changes repeats.
inline UINT HotKeyCombination(UINT modifiers) { return modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN); }
std::vector<MonitorState> DefaultMonitors();

// COM initialisations held by the calling thread.
int& ComCount();

}  // namespace win32::internal
