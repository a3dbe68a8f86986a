// Popup menus behave as on Windows: entries inserted by position or command,
// a nested loop while the menu is tracked, WM_COMMAND to the owner for a
// choice, WM_CANCELMODE ending it without one; the cursor is the driver's.
#include "win32/testing/menu_driver.h"
#include "window_recorder.h"

namespace win32_test {
namespace {

using win32::testing::MenuOutcome;

// Clears the menu driver's state before WindowTest's teardown, which drops any scripted step a
// test left unused.
class MenuTest : public WindowTest {
 protected:
  void TearDown() override {
    win32::testing::ResetMenus();
    WindowTest::TearDown();
  }

  // Reduces the driver's entries to id and text pairs, writing a separator as "-" whatever its
  // text.
  static std::vector<std::pair<UINT_PTR, std::wstring>> Entries(const std::vector<win32::testing::MenuEntry>& items) {
    std::vector<std::pair<UINT_PTR, std::wstring>> out;
    for (const auto& item : items) out.emplace_back(item.id, item.flags & MF_SEPARATOR ? L"-" : item.text);
    return out;
  }

  // A menu of "open" (1) above "quit" (123).
  static HMENU TwoEntries() {
    // Both entries go in at position 0, so the second insert, open, lands in front of quit.
    HMENU menu = CreatePopupMenu();
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 123, L"quit");
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 1, L"open");
    return menu;
  }
};

TEST_F(MenuTest, EntriesGoInFrontOfAPositionOrACommand) {
  HMENU menu = CreatePopupMenu();
  struct Case {
    const char* name;
    UINT position;
    UINT flags;
    UINT_PTR id;
    const wchar_t* text;
    BOOL result;
    DWORD error;
  };
  // Worked order: b first; a in front gives a b; -1 and 99 both append, giving a b d e. c goes in
  // front of the entry with command 12, which is d. The separator at position 1 gives a - b c d e.
  // The two failing cases add nothing, leaving 6 entries.
  const Case cases[] = {
      {"first entry", 0, MF_BYPOSITION | MF_STRING, 10, L"b", TRUE, 0},
      {"position 0 goes in front", 0, MF_BYPOSITION | MF_STRING, 11, L"a", TRUE, 0},
      {"-1 appends", static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, 12, L"d", TRUE, 0},
      {"past the end appends", 99, MF_BYPOSITION | MF_STRING, 13, L"e", TRUE, 0},
      {"in front of command 12", 12, MF_BYCOMMAND | MF_STRING, 14, L"c", TRUE, 0},
      {"separator", 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr, TRUE, 0},
      {"missing command", 77, MF_BYCOMMAND | MF_STRING, 15, L"x", FALSE, ERROR_MENU_ITEM_NOT_FOUND},
      {"sub-menu flag", 0, MF_BYPOSITION | 0x10, 16, L"y", FALSE, ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(InsertMenuW(menu, c.position, c.flags, c.id, c.text), c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(GetMenuItemCount(menu), 6);
  ASSERT_TRUE(DestroyMenu(menu));
  // After DestroyMenu the handle is dead: destroying again or inserting fails, and the count reads
  // -1.
  EXPECT_FALSE(DestroyMenu(menu));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(InsertMenuW(menu, 0, MF_BYPOSITION, 1, L"gone"));
  EXPECT_EQ(GetMenuItemCount(menu), -1);
}

TEST_F(MenuTest, TheDriverSeesTheOpenMenuAndItsEntries) {
  HWND owner = Make();
  HMENU menu = TwoEntries();
  InsertMenuW(menu, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  // The count includes a menu that has been created but is not being tracked.
  EXPECT_EQ(win32::testing::LiveMenuCount(), 1);
  std::optional<win32::testing::TrackedMenu> seen;
  // Steps are queued before tracking and run in order once TrackPopupMenu opens the menu: first
  // the snapshot, then the dismissal that ends it. Nothing is open yet when checked right after.
  win32::testing::WhileMenuOpen([&] { seen = win32::testing::OpenMenu(); });
  win32::testing::DismissMenu();
  EXPECT_FALSE(win32::testing::OpenMenu());
  ASSERT_TRUE(TrackPopupMenu(menu, TPM_BOTTOMALIGN, 30, 40, 0, owner, nullptr));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->owner, owner);
  EXPECT_EQ(seen->flags, static_cast<UINT>(TPM_BOTTOMALIGN));
  EXPECT_EQ(seen->x, 30);
  EXPECT_EQ(seen->y, 40);
  using List = std::vector<std::pair<UINT_PTR, std::wstring>>;
  EXPECT_EQ(Entries(seen->items), (List{{1, L"open"}, {0, L"-"}, {123, L"quit"}}));
  EXPECT_FALSE(win32::testing::OpenMenu()) << "closed again";
  DestroyMenu(menu);
  EXPECT_EQ(win32::testing::LiveMenuCount(), 0);
}

TEST_F(MenuTest, HowATrackedMenuEnds) {
  struct Case {
    const char* name;
    std::function<void(HWND)> script;
    UINT flags;
    BOOL result;
    MenuOutcome outcome;
    std::vector<WPARAM> commands;
  };
  // Each script queues steps before the menu is tracked. A chosen entry sends WM_COMMAND with its
  // id, unless TPM_RETURNCMD makes the id the return value instead; with TPM_RETURNCMD a dismissal
  // returns 0. Choosing a name that is not in the menu dismisses it. With no steps the outcome is
  // kUnanswered, yet the call returns TRUE. WM_CANCELMODE ends the menu only when sent to its
  // owner.
  const Case cases[] = {
      {"an entry is chosen",
       [](HWND) { win32::testing::ChooseMenuEntry(L"quit"); },
       0, TRUE, MenuOutcome::kChosen, {123}},
      {"chosen with TPM_RETURNCMD: the id, no message",
       [](HWND) { win32::testing::ChooseMenuEntry(L"open"); },
       TPM_RETURNCMD, 1, MenuOutcome::kChosen, {}},
      {"dismissed", [](HWND) { win32::testing::DismissMenu(); }, 0, TRUE, MenuOutcome::kDismissed, {}},
      {"dismissed with TPM_RETURNCMD", [](HWND) { win32::testing::DismissMenu(); }, TPM_RETURNCMD, 0,
       MenuOutcome::kDismissed, {}},
      {"a click beside the entries", [](HWND) { win32::testing::ChooseMenuEntry(L"other"); }, 0, TRUE,
       MenuOutcome::kDismissed, {}},
      {"nobody answers", [](HWND) {}, 0, TRUE, MenuOutcome::kUnanswered, {}},
      {"WM_CANCELMODE to the owner",
       [](HWND owner) {
         win32::testing::WhileMenuOpen([owner] { SendMessageW(owner, WM_CANCELMODE, 0, 0); });
         win32::testing::ChooseMenuEntry(L"quit");  // too late: left for the next menu
       },
       0, TRUE, MenuOutcome::kCancelled, {}},
      {"WM_CANCELMODE to another window",
       [](HWND) {
         HWND other = CreateWindowExW(0, kRecorderClass, L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
         win32::testing::WhileMenuOpen([other] { SendMessageW(other, WM_CANCELMODE, 0, 0); });
         win32::testing::ChooseMenuEntry(L"open");
       },
       0, TRUE, MenuOutcome::kChosen, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears steps a previous case left behind, such as the choice the cancelled case never used.
    win32::testing::ResetMenus();
    HWND owner = Make();
    recorder.Clear();
    c.script(owner);
    HMENU menu = TwoEntries();
    EXPECT_EQ(TrackPopupMenu(menu, c.flags, 0, 0, 0, owner, nullptr), c.result);
    // Pumped so that a WM_COMMAND that was queued rather than sent reaches the recorder before the
    // checks.
    win32::testing::PumpUntilIdle();
    const auto log = win32::testing::MenuLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].outcome, c.outcome);
    EXPECT_EQ(recorder.Params(WM_COMMAND), c.commands);
    for (const Event& e : recorder.Events()) {
      if (e.message == WM_COMMAND) {
        EXPECT_EQ(e.hwnd, owner);
        EXPECT_EQ(e.lParam, 0);
      }
    }
    DestroyMenu(menu);
  }
}

TEST_F(MenuTest, TheMenuRunsANestedLoopWhileItIsOpen) {
  // A manual clock makes the 100 ms timer fire only when a step advances time.
  win32::testing::ManualClockScope clock;
  HWND owner = Make();
  ASSERT_TRUE(PostMessageW(owner, WM_USER + 1, 0, 0));
  SetTimer(owner, 9, 100, nullptr);
  // Each 100 ms advance fires timer 9 once inside the menu's loop. Two advances give two WM_TIMER
  // messages, after the message posted before tracking.
  win32::testing::WhileMenuOpen([] { win32::testing::AdvanceTime(100); });
  win32::testing::ChooseMenuEntry(L"grayed");  // does nothing: the menu stays open
  win32::testing::WhileMenuOpen([] { win32::testing::AdvanceTime(100); });
  HMENU menu = TwoEntries();
  InsertMenuW(menu, 0, MF_BYPOSITION | MF_GRAYED, 5, L"grayed");
  ASSERT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
  EXPECT_EQ(recorder.Messages(owner, {WM_USER + 1, WM_TIMER}),
            (std::vector<UINT>{WM_USER + 1, WM_TIMER, WM_TIMER}))
      << "posted messages and timers are handled while the menu is open";
  // The grayed choice was ignored and no steps remain, so the menu ended unanswered with every
  // step used.
  EXPECT_EQ(win32::testing::MenuLog()[0].outcome, MenuOutcome::kUnanswered);
  EXPECT_EQ(win32::testing::PendingMenuSteps(), 0u);
  DestroyMenu(menu);
}

TEST_F(MenuTest, AQuitEndsTheMenuAndIsKeptForTheOuterLoop) {
  HWND owner = Make();
  // A quit posted inside the menu ends tracking before the queued choice runs, so that step stays
  // pending.
  win32::testing::WhileMenuOpen([] { PostQuitMessage(4); });
  win32::testing::ChooseMenuEntry(L"quit");
  HMENU menu = TwoEntries();
  ASSERT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
  EXPECT_EQ(win32::testing::MenuLog()[0].outcome, MenuOutcome::kQuit);
  MSG msg;
  // The WM_QUIT is left in the queue for the outer loop and keeps its exit code 4.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_EQ(win32::testing::PendingMenuSteps(), 1u) << "the choice was never made";
  DestroyMenu(menu);
}

TEST_F(MenuTest, TrackingNeedsAMenuAnOwnerAndNoOtherOpenMenu) {
  HWND owner = Make();
  HMENU menu = TwoEntries();
  SetLastError(0);
  // A null owner fails with ERROR_INVALID_WINDOW_HANDLE, and a destroyed menu fails with
  // ERROR_INVALID_MENU_HANDLE.
  EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  HMENU gone = CreatePopupMenu();
  DestroyMenu(gone);
  EXPECT_FALSE(TrackPopupMenu(gone, 0, 0, 0, 0, owner, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  BOOL inner = TRUE;
  DWORD inner_error = 0;
  // Tracking from inside an open menu fails with ERROR_POPUP_ALREADY_ACTIVE. The error is read
  // inside the step, before later calls can change it.
  win32::testing::WhileMenuOpen([&] {
    inner = TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr);
    inner_error = GetLastError();
  });
  ASSERT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
  EXPECT_FALSE(inner);
  EXPECT_EQ(inner_error, static_cast<DWORD>(ERROR_POPUP_ALREADY_ACTIVE));
  EXPECT_EQ(win32::testing::MenuLog().size(), 1u) << "failed calls track nothing";
  DestroyMenu(menu);
}

TEST_F(MenuTest, TheCursorIsWhereTheDriverPutIt) {
  POINT point = {-1, -1};
  // Before SetCursorPosition the cursor is at 0,0.
  ASSERT_TRUE(GetCursorPos(&point));
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 0);
  win32::testing::SetCursorPosition(POINT{1800, 1060});
  ASSERT_TRUE(GetCursorPos(&point));
  EXPECT_EQ(point.x, 1800);
  EXPECT_EQ(point.y, 1060);
  // A null output pointer fails.
  EXPECT_FALSE(GetCursorPos(nullptr));
}

}  // namespace
}  // namespace win32_test
