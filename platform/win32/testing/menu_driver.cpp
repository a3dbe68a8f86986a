/*
 * Queues scripted user steps for popup menus and reads the tracked-menu state, each under the menu
 * state's mutex. A step carries either an entry text or a callback, and steps wait in queue order
 * until a tracked menu takes them.
 */
#include "win32/testing/menu_driver.h"

namespace win32::testing {
namespace {

using internal::Menus;
using internal::MenuState;
using internal::MenuStep;

void Queue(MenuStep step) {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.script.push_back(std::move(step));
}

}  // namespace

void ChooseMenuEntry(const std::wstring& text) { Queue({MenuStep::kChoose, text, nullptr}); }

void DismissMenu() { Queue({MenuStep::kDismiss, L"", nullptr}); }

// The callback is stored here, not run; it runs later, inside a tracked menu.
void WhileMenuOpen(std::function<void()> step) { Queue({MenuStep::kRun, L"", std::move(step)}); }

size_t PendingMenuSteps() {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.script.size();
}

// Returns a copy, so later menu activity does not change what the caller holds.
std::optional<TrackedMenu> OpenMenu() {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.open;
}

std::vector<TrackedMenu> MenuLog() {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.log;
}

int LiveMenuCount() {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  return static_cast<int>(m.live.size());
}

void SetCursorPosition(POINT point) {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.cursor = point;
}

// The open menu, m.open, is not cleared here; only the script, the log, the live set and the
// cursor, which goes back to (0, 0).
void ResetMenus() {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.script.clear();
  m.log.clear();
  m.live.clear();
  m.cursor = POINT{0, 0};
}

}  // namespace win32::testing
