// Shared state of the popup-menu stand-in: live menus, the menu being
// tracked, the driver's script for it and the record of tracked menus.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win32/menu.h"

namespace win32::internal {

struct MenuItem {
  UINT_PTR id = 0;
  std::wstring text;
  UINT flags = 0;  // MF_SEPARATOR, MF_GRAYED, MF_DISABLED
};

// How a tracked menu ended.
enum class MenuOutcome { kOpen, kChosen, kDismissed, kCancelled, kUnanswered, kQuit };

struct TrackedMenuRecord {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  UINT flags = 0;
  int x = 0;
  int y = 0;
  std::vector<MenuItem> items;
  MenuOutcome outcome = MenuOutcome::kOpen;
  UINT_PTR chosen = 0;  // the chosen entry's id
};

// One step of the driver's script: choose the entry with this text, dismiss,
// or run something while the menu stays open.
struct MenuStep {
  enum Kind { kChoose, kDismiss, kRun } kind;
  std::wstring text;
  std::function<void()> run;
};

struct Menus {
  std::mutex mutex;
  std::map<HMENU, std::vector<MenuItem>> live;
  uintptr_t next = 0x7000;
  std::optional<TrackedMenuRecord> open;
  bool cancelled = false;  // WM_CANCELMODE reached the open menu's owner
  std::deque<MenuStep> script;
  std::vector<TrackedMenuRecord> log;
  POINT cursor = {0, 0};
};

Menus& MenuState();

}  // namespace win32::internal
