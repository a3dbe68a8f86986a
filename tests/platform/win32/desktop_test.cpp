// Hot keys, taskbar flashing, monitors, OpenIcon, painting and COM counts
// behave as on Windows.
#include <thread>

#include "win32/testing/desktop_driver.h"
#include "window_recorder.h"

namespace win32_test {
namespace {

// Fixture for the desktop tests. Windows come from WindowTest's Make and its recorder. TearDown
// clears the desktop driver's state before the base teardown runs, so what one test registers or
// sets does not reach the next.
class DesktopTest : public WindowTest {
 protected:
  void TearDown() override {
    win32::testing::ResetDesktop();
    WindowTest::TearDown();
  }
};

TEST_F(DesktopTest, AHotKeyCombinationBelongsToOneRegistration) {
  HWND first = Make();
  HWND second = Make();
  // The combination is Win+Shift+A, and MOD_NOREPEAT is not part of it. So the first case below
  // leaves the flag out and still collides, even for the same window and id.
  ASSERT_TRUE(RegisterHotKey(first, 7, MOD_WIN | MOD_SHIFT | MOD_NOREPEAT, 'A'));
  struct Case {
    const char* name;
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT vk;
    BOOL result;
    DWORD error;
  };
  // Only the free key and the different modifier set succeed. Together with the registration
  // above, three combinations are held at the end, which is what the count after the loop checks.
  // The destroyed-window case uses a handle that no Make call returned.
  const Case cases[] = {
      {"same window and id again", first, 7, MOD_WIN | MOD_SHIFT, 'A', FALSE, ERROR_HOTKEY_ALREADY_REGISTERED},
      {"another window", second, 1, MOD_WIN | MOD_SHIFT | MOD_NOREPEAT, 'A', FALSE, ERROR_HOTKEY_ALREADY_REGISTERED},
      {"another key", second, 1, MOD_WIN | MOD_SHIFT, 'B', TRUE, 0},
      {"other modifiers", second, 2, MOD_WIN, 'A', TRUE, 0},
      {"destroyed window", reinterpret_cast<HWND>(0x1234), 3, MOD_ALT, 'C', FALSE, ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the error first keeps a code left by an earlier call from passing the check.
    SetLastError(0);
    EXPECT_EQ(RegisterHotKey(c.hwnd, c.id, c.modifiers, c.vk), c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(win32::testing::HotKeys().size(), 3u);
}

TEST_F(DesktopTest, PressingAHotKeyPostsWmHotKeyWithIdModifiersAndKey) {
  HWND hwnd = Make();
  ASSERT_TRUE(RegisterHotKey(hwnd, 0x2A, MOD_WIN | MOD_SHIFT | MOD_NOREPEAT, 'A'));
  // PressHotKey reports whether a registration matched. Win alone is not Win+Shift, so nothing is
  // posted.
  EXPECT_FALSE(win32::testing::PressHotKey(MOD_WIN, 'A'));
  EXPECT_TRUE(win32::testing::PressHotKey(MOD_WIN | MOD_SHIFT, 'A'));
  // The hot key is posted, so the queue must be pumped before the recorder sees WM_HOTKEY.
  win32::testing::PumpUntilIdle();
  ASSERT_EQ(recorder.Params(WM_HOTKEY), std::vector<WPARAM>{0x2A});
  for (const Event& e : recorder.Events()) {
    if (e.message == WM_HOTKEY) {
      // lParam carries the pressed modifiers in its low word and the virtual key in its high word.
      // MOD_NOREPEAT from the registration does not appear.
      EXPECT_EQ(e.lParam, MAKELPARAM(MOD_WIN | MOD_SHIFT, 'A'));
    }
  }
}

TEST_F(DesktopTest, UnregisteringFreesTheCombinationAndFailsForAnUnknownId) {
  HWND hwnd = Make();
  ASSERT_TRUE(RegisterHotKey(hwnd, 1, MOD_CONTROL, 'Q'));
  // An id the window never registered fails and leaves the real registration in place.
  EXPECT_FALSE(UnregisterHotKey(hwnd, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
  EXPECT_TRUE(UnregisterHotKey(hwnd, 1));
  // After unregistering, a press finds no owner, and any window may take Ctrl+Q again.
  EXPECT_FALSE(win32::testing::PressHotKey(MOD_CONTROL, 'Q'));
  EXPECT_TRUE(RegisterHotKey(Make(), 1, MOD_CONTROL, 'Q'));
}

TEST_F(DesktopTest, AHotKeyThatAnotherProgramHoldsCannotBeRegistered) {
  HWND hwnd = Make();
  {
    // While this scope lives, the combination counts as held outside the process. Registering
    // fails as for a duplicate, and a press delivers nothing.
    win32::testing::HotKeyTakenScope taken(MOD_WIN | MOD_SHIFT, 'A');
    EXPECT_FALSE(RegisterHotKey(hwnd, 1, MOD_WIN | MOD_SHIFT | MOD_NOREPEAT, 'A'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_FALSE(win32::testing::PressHotKey(MOD_WIN | MOD_SHIFT, 'A'));
  }
  // Once the scope has ended, the same call succeeds.
  EXPECT_TRUE(RegisterHotKey(hwnd, 1, MOD_WIN | MOD_SHIFT | MOD_NOREPEAT, 'A'));
}

TEST_F(DesktopTest, AHotKeyWithoutAWindowGoesToTheRegisteringThread) {
  // With no window, the registration belongs to the calling thread. The press arrives in that
  // thread's queue with a null hwnd and the id as wParam.
  ASSERT_TRUE(RegisterHotKey(nullptr, 5, MOD_ALT, 'Z'));
  ASSERT_TRUE(win32::testing::PressHotKey(MOD_ALT, 'Z'));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_HOTKEY));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_TRUE(UnregisterHotKey(nullptr, 5));
}

TEST_F(DesktopTest, FlashingIsRecordedAndTellsWhetherTheWindowWasActive) {
  HWND front = Make(WS_VISIBLE);
  HWND back = Make();
  SetForegroundWindow(front);
  // FlashWindowEx returns whether the window was active before the call. back is not the
  // foreground window, so the first call gives FALSE; front is, so the second gives TRUE.
  FLASHWINFO info = {sizeof(FLASHWINFO), back, FLASHW_TRAY | FLASHW_TIMERNOFG, 3, 800};
  EXPECT_FALSE(FlashWindowEx(&info));
  info.hwnd = front;
  EXPECT_TRUE(FlashWindowEx(&info));
  // A cbSize other than sizeof(FLASHWINFO) is rejected before anything is logged, so the log keeps
  // only the two valid calls.
  info.cbSize = 0;
  EXPECT_FALSE(FlashWindowEx(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const auto log = win32::testing::FlashLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, back);
  EXPECT_EQ(log[0].dwFlags, static_cast<DWORD>(FLASHW_TRAY | FLASHW_TIMERNOFG));
  EXPECT_EQ(log[0].uCount, 3u);
  EXPECT_EQ(log[0].dwTimeout, 800u);
}

TEST_F(DesktopTest, AWindowBelongsToTheMonitorThatHoldsMostOfIt) {
  // Two monitors side by side. The primary spans x 0 to 1920 with its work area ending at y 1040;
  // the second spans x 1920 to 3200 with its work area ending at 984. The work-area bottom
  // therefore tells which monitor came back.
  win32::testing::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 984}}});
  HWND hwnd = Make();
  struct Case {
    const char* name;
    RECT rect;
    DWORD flags;
    int monitor;  // 0 primary, 1 second, -1 none
  };
  // Worked case: the rect 1800..2400 lies 120 pixels on the primary and 480 on the second, so the
  // second wins. The rect at x 5000 touches neither monitor: DEFAULTTONULL gives null,
  // DEFAULTTOPRIMARY gives the primary, and DEFAULTTONEAREST gives the second, whose right edge at
  // 3200 is closer.
  const Case cases[] = {
      {"inside the primary", {100, 100, 500, 400}, MONITOR_DEFAULTTONULL, 0},
      {"mostly on the second", {1800, 0, 2400, 300}, MONITOR_DEFAULTTONULL, 1},
      {"off screen, none", {5000, 0, 5100, 100}, MONITOR_DEFAULTTONULL, -1},
      {"off screen, primary", {5000, 0, 5100, 100}, MONITOR_DEFAULTTOPRIMARY, 0},
      {"off screen, nearest", {5000, 0, 5100, 100}, MONITOR_DEFAULTTONEAREST, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repainting is off; only the window rectangle matters for the lookup.
    MoveWindow(hwnd, c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, FALSE);
    HMONITOR monitor = MonitorFromWindow(hwnd, c.flags);
    if (c.monitor < 0) {
      EXPECT_EQ(monitor, nullptr);
      continue;
    }
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_EQ(info.dwFlags, c.monitor == 0 ? static_cast<DWORD>(MONITORINFOF_PRIMARY) : 0u);
    EXPECT_EQ(info.rcWork.bottom, c.monitor == 0 ? 1040 : 984);
  }
}

TEST_F(DesktopTest, TheDefaultMonitorLeavesTheTaskbarOutOfTheWorkArea) {
  MONITORINFO info = {};
  // This first call leaves cbSize at zero, which GetMonitorInfoW refuses.
  EXPECT_FALSE(GetMonitorInfoW(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), &info));
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), &info));
  // Without SetMonitors, the default monitor is 1920 by 1080 with the bottom 40 rows left out of
  // the work area. The point at x -5 lies outside it.
  EXPECT_EQ(info.rcMonitor.bottom, 1080);
  EXPECT_EQ(info.rcWork.bottom, 1040);
  EXPECT_EQ(MonitorFromPoint(POINT{-5, 10}, MONITOR_DEFAULTTONULL), nullptr);
}

TEST_F(DesktopTest, OpenIconRestoresAndActivatesOnlyAMinimisedWindow) {
  HWND hwnd = Make(WS_VISIBLE);
  // A window that is not minimised is left alone, and the call returns FALSE.
  EXPECT_FALSE(OpenIcon(hwnd));
  ShowWindow(hwnd, SW_MINIMIZE);
  // Minimising the only visible window leaves no foreground window. The later check therefore
  // shows that OpenIcon itself activated the window.
  ASSERT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_TRUE(OpenIcon(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST_F(DesktopTest, APaintCoversTheClientArea) {
  HWND hwnd = Make();
  PAINTSTRUCT ps;
  EXPECT_NE(BeginPaint(hwnd, &ps), nullptr);
  // 100 by 50 is the client size of a window from Make, and the update rectangle covers all of it.
  EXPECT_EQ(ps.rcPaint.right, 100);
  EXPECT_EQ(ps.rcPaint.bottom, 50);
  EXPECT_TRUE(EndPaint(hwnd, &ps));
}

// This is not a fixture test. The COM count is per thread and starts at zero here.
TEST(ComTest, InitialisationsAreCountedPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // A second initialisation on the same thread returns S_FALSE but still counts, so two
  // CoUninitialize calls are needed to balance.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(win32::testing::ComInitCount(), 2);
  HRESULT other = E_FAIL;
  // The new thread has its own count, so its first call gets S_OK even while this thread is
  // initialised. It balances its own call before the join.
  std::thread([&other] {
    other = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(win32::testing::ComInitCount(), 0);
  CoUninitialize();  // one too many changes nothing
  // With the counts balanced, initialising starts over and returns S_OK.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(ComTest, AFailedInitialisationNeedsNoUninitialise) {
  // Inside this scope, CoInitialize fails with the given code and counts nothing, so no
  // CoUninitialize is owed.
  win32::testing::ComFailureScope failing(RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
  EXPECT_EQ(win32::testing::ComInitCount(), 0);
}

}  // namespace
}  // namespace win32_test
