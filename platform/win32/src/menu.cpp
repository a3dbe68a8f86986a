// Popup menus: entries kept per handle, a nested message loop while one is
// tracked, answered by the driver's script.
#include "menu_state.h"

#include <algorithm>

#include "windowing.h"
#include "win32/error.h"
#include "win32/window.h"

namespace win32::internal {

// The function-local static is initialised once, even when several threads make the first call
// together.
Menus& MenuState() {
  static Menus* state = new Menus;  // never destroyed, like the windowing state
  return *state;
}

}  // namespace win32::internal

using namespace win32::internal;

namespace {

// The flags an entry keeps; any one of them makes it unselectable. kKnownInsertFlags adds
// MF_BYPOSITION, which only steers insertion and is not stored.
constexpr UINT kItemFlags = MF_GRAYED | MF_DISABLED | MF_SEPARATOR;
constexpr UINT kKnownInsertFlags = MF_BYPOSITION | kItemFlags;

// Ends the open menu when its owner gets DefWindowProcW's WM_CANCELMODE.
void OnCancelMode(HWND hwnd) {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  // Only the owner of the open menu counts; WM_CANCELMODE for another window leaves tracking
  // alone. The tracking loop reads the flag after its next pump.
  if (m.open && m.open->owner == hwnd) m.cancelled = true;
}

// Dispatches what the calling thread's queue holds now; false when a WM_QUIT
// came (it is posted again for the loop outside).
bool PumpQueue() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posting it again keeps the exit code, so the caller's own GetMessageW loop still ends.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

bool Selectable(const MenuItem& item) { return !(item.flags & kItemFlags); }

// The entries of a live menu; null with ERROR_INVALID_MENU_HANDLE for any
// other handle. The caller holds the menus' lock.
std::vector<MenuItem>* EntriesLocked(Menus& m, HMENU menu) {
  auto it = m.live.find(menu);
  if (it != m.live.end()) return &it->second;
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  return nullptr;
}

}  // namespace

HMENU CreatePopupMenu() {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  // Handles count up from 0x7000 in steps of 4, so each call gets a new value and a destroyed
  // handle is not reissued by later calls.
  const HMENU menu = reinterpret_cast<HMENU>(m.next);
  m.next += 4;
  // operator[] inserts an empty entry list, which is what makes the handle live.
  m.live[menu];
  return menu;
}

BOOL DestroyMenu(HMENU hMenu) {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.live.erase(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  // Any other flag fails before the menu is looked up; MF_STRING is zero and so passes.
  if (uFlags & ~kKnownInsertFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  std::vector<MenuItem>* entries = EntriesLocked(m, hMenu);
  if (!entries) return FALSE;
  std::vector<MenuItem>& items = *entries;
  size_t index = items.size();
  if (uFlags & MF_BYPOSITION) {
    // Position -1 and positions past the end append; e.g. with 3 entries, position 7 gives index
    // 3.
    if (uPosition != static_cast<UINT>(-1)) index = std::min<size_t>(uPosition, items.size());
  } else {
    // Without MF_BYPOSITION, uPosition is a command id and the new entry goes before the first
    // entry with that id.
    auto found = std::find_if(items.begin(), items.end(), [&](const MenuItem& item) { return item.id == uPosition; });
    if (found == items.end()) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
    index = static_cast<size_t>(found - items.begin());
  }
  MenuItem item;
  // MF_BYPOSITION is dropped; a separator keeps id 0 and empty text.
  item.flags = uFlags & kItemFlags;
  if (!(uFlags & MF_SEPARATOR)) {
    item.id = uIDNewItem;
    item.text = lpNewItem ? lpNewItem : L"";
  }
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), item);
  return TRUE;
}

int GetMenuItemCount(HMENU hMenu) {
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  const std::vector<MenuItem>* entries = EntriesLocked(m, hMenu);
  return entries ? static_cast<int>(entries->size()) : -1;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Lets DefWindowProcW's WM_CANCELMODE reach OnCancelMode and end this menu.
  SetCancelModeHook(OnCancelMode);
  Menus& m = MenuState();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    const std::vector<MenuItem>* entries = EntriesLocked(m, hMenu);
    if (!entries) return FALSE;
    // The state is process-wide, so only one menu can be tracked at a time across all threads.
    if (m.open) {
      SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
      return FALSE;
    }
    TrackedMenuRecord record;
    record.menu = hMenu;
    record.owner = hWnd;
    record.flags = uFlags;
    record.x = x;
    record.y = y;
    // A copy: entries added to the menu while it is open, e.g. by a kRun step, cannot be chosen in
    // this tracking.
    record.items = *entries;
    m.open = record;
    m.cancelled = false;
  }

  MenuOutcome outcome = MenuOutcome::kOpen;
  UINT_PTR chosen = 0;
  while (outcome == MenuOutcome::kOpen) {
    // Pending messages are dispatched before each script step, so a window procedure can cancel
    // the menu or post work first.
    if (!PumpQueue()) {
      outcome = MenuOutcome::kQuit;
      break;
    }
    MenuStep step;
    {
      std::lock_guard<std::mutex> lock(m.mutex);
      if (m.cancelled) {
        outcome = MenuOutcome::kCancelled;
        break;
      }
      // An empty script ends the menu at once instead of waiting for steps.
      if (m.script.empty()) {
        outcome = MenuOutcome::kUnanswered;
        break;
      }
      step = std::move(m.script.front());
      m.script.pop_front();
      if (step.kind == MenuStep::kDismiss) {
        outcome = MenuOutcome::kDismissed;
      } else if (step.kind == MenuStep::kChoose) {
        const auto& items = m.open->items;
        auto found = std::find_if(items.begin(), items.end(), [&](const MenuItem& item) {
          // The first non-separator entry with exactly this text is taken.
          return !(item.flags & MF_SEPARATOR) && item.text == step.text;
        });
        if (found == items.end()) {
          outcome = MenuOutcome::kDismissed;  // a click outside the menu
        } else if (Selectable(*found)) {
          outcome = MenuOutcome::kChosen;
          chosen = found->id;
        }  // a grayed or disabled entry does nothing; the menu stays open
      }
    }
    // The step runs after the lock is released, so it can call menu functions that take the same
    // non-recursive mutex.
    if (step.kind == MenuStep::kRun && step.run) step.run();
  }

  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.open->outcome = outcome;
    m.open->chosen = chosen;
    // Every tracked menu is logged with how it ended, including quit and unanswered.
    m.log.push_back(*m.open);
    m.open.reset();
    m.cancelled = false;
  }
  // With TPM_RETURNCMD the chosen id is returned, 0 when nothing was chosen, and no WM_COMMAND is
  // posted.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Otherwise a choice reaches the owner as a posted WM_COMMAND with the id in wParam, and TRUE is
  // returned whatever the outcome.
  if (outcome == MenuOutcome::kChosen) PostMessageW(hWnd, WM_COMMAND, chosen, 0);
  return TRUE;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
  // Returns the stored point, which starts at 0,0 and which no function in this file changes.
  if (!lpPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Menus& m = MenuState();
  std::lock_guard<std::mutex> lock(m.mutex);
  *lpPoint = m.cursor;
  return TRUE;
}
