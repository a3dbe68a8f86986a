// Test driver: the user at a popup menu and the cursor. Each TrackPopupMenu
// plays the queued steps in order until one ends the menu; a menu that
// finds no step left is dismissed and recorded as unanswered.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win32/src/menu_state.h"

namespace win32::testing {

using MenuEntry = internal::MenuItem;
using MenuOutcome = internal::MenuOutcome;
using TrackedMenu = internal::TrackedMenuRecord;

// The user clicks the entry with this text (the menu ends with it); a grayed
// entry does nothing, a text that no entry has is a click outside the menu.
void ChooseMenuEntry(const std::wstring& text);
// The user closes the menu without a choice (Esc, a click elsewhere).
void DismissMenu();
// Runs `step` while the menu stays open (move the mouse, advance the clock).
void WhileMenuOpen(std::function<void()> step);
size_t PendingMenuSteps();

// The menu being tracked now (for a WhileMenuOpen step), else none.
std::optional<TrackedMenu> OpenMenu();
// Every tracked menu once it ended, in order.
std::vector<TrackedMenu> MenuLog();
// Menus made by CreatePopupMenu and not destroyed.
int LiveMenuCount();

// Where GetCursorPos finds the cursor; (0, 0) until set.
void SetCursorPosition(POINT point);

// Forgets the script, the log, every live menu and the cursor position.
void ResetMenus();

}  // namespace win32::testing
