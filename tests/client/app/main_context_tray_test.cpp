// The tray through the application context and the host window: its menu
// quits and opens, its clicks bring the frame back, the pointer-watch event
// cancels the menu.
#include "PointerWatch.h"
#include "app/HostWindow.h"
#include "cef/testing/cef_driver.h"
#include "support/shell_fixture.h"

namespace shell_test {
namespace {

// Fixture that starts the application context and creates the host child window before each test,
// so every test begins with the tray icon the context added; it never deletes the context itself,
// and only the first test ends it, through CMainContext::DeleteInstance.
class MainContextTrayTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    context = Start();
    // A fatal failure here skips the test body, so no test runs without a host child window.
    ASSERT_TRUE(CreateHostChild());
  }

  // Sends the tray notification for kTrayIconId with the given mouse message to the dispatcher
  // window, then pumps until idle so the menu and any command it picks finish before the caller
  // checks; the result says only that the click was posted.
  bool Press(LPARAM event) {
    const bool posted = win32::testing::ClickNotifyIcon(DispatcherWindow(), kTrayIconId, event);
    win32::testing::PumpUntilIdle();
    return posted;
  }

  CMainContext* context = nullptr;
  cef::testing::ScopedCef cef;
};

TEST_F(MainContextTrayTest, TheContextAddsTheIconAndItsEndRemovesIt) {
  ASSERT_NE(context->m_pTray, nullptr);
  ASSERT_TRUE(TrayIcon());
  EXPECT_EQ(TrayIcon()->tip, L"Kestrel客服系统");
  // Ending the context must also remove its notify icon, so the count drops to zero.
  CMainContext::DeleteInstance();
  EXPECT_EQ(win32::testing::NotifyIconCount(), 0u);
}

TEST_F(MainContextTrayTest, QuitFromTheMenuEndsTheLoopThroughTheContextsQuit) {
  const HWND frame = FrameWindow();
  // With the flash started and 500 ms passed, quitting is checked mid-cycle, and m_flashing must
  // be back to 0 afterwards.
  context->StartTrayFlash();
  win32::testing::AdvanceTime(500);  // the alternate icon shows
  // The entry to pick is set before the right click that opens the menu.
  SetForegroundWindow(DispatcherWindow());
  win32::testing::ChooseMenuEntry(L"退出");
  ASSERT_TRUE(Press(WM_RBUTTONDOWN));
  EXPECT_EQ(context->m_pTray->m_flashing, 0);
  EXPECT_FALSE(IsWindow(frame)) << "every window closed";
  EXPECT_FALSE(IsWindow(g_hHostWindow));
  // A quit is posted here as well, so CefRunMessageLoop returns even if the context's own quit
  // never reached it.
  PostQuitMessage(0);
  CefRunMessageLoop();
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(win32::testing::TakeQuit()) << "CefQuitMessageLoop ended the loop first";
  EXPECT_EQ(win32::testing::LiveMenuCount(), 0);
}

TEST_F(MainContextTrayTest, OpenAndALeftClickBringTheMinimisedFrameBack) {
  // Each round minimizes the frame again, so the Open entry and a plain left click are each
  // checked from the same state.
  for (bool menu : {true, false}) {
    SCOPED_TRACE(menu ? "menu" : "left click");
    ShowWindow(FrameWindow(), SW_MINIMIZE);
    SetForegroundWindow(DispatcherWindow());
    if (menu) {
      win32::testing::ChooseMenuEntry(L"打开");
      ASSERT_TRUE(Press(WM_RBUTTONDOWN));
    } else {
      ASSERT_TRUE(Press(WM_LBUTTONDOWN));
    }
    EXPECT_FALSE(IsIconic(FrameWindow()));
    EXPECT_EQ(GetForegroundWindow(), FrameWindow());
  }
  // After both rounds every menu that was shown has been destroyed.
  EXPECT_EQ(win32::testing::LiveMenuCount(), 0);
}

TEST_F(MainContextTrayTest, ThePointerWatchEventEndsTheMenu200msLater) {
  const HWND frame = FrameWindow();
  bool open_before = false;
  // Runs once the menu is open: the mouse move must reach a live hook, then 199 ms pass and the
  // menu must still be open.
  win32::testing::WhileMenuOpen([&] {
    ASSERT_TRUE(pointer_watch::testing::MoveMouse());
    win32::testing::AdvanceTime(199);
    open_before = win32::testing::OpenMenu().has_value();
  });
  // One more millisecond brings the total to 200 ms, the point at which the menu must be
  // cancelled.
  win32::testing::WhileMenuOpen([] { win32::testing::AdvanceTime(1); });
  win32::testing::ChooseMenuEntry(L"退出");  // never reached: the menu is gone
  ASSERT_TRUE(Press(WM_RBUTTONDOWN));
  EXPECT_TRUE(open_before);
  const auto log = win32::testing::MenuLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].outcome, win32::testing::MenuOutcome::kCancelled);
  // The one pending step is the entry choice, left unused because the menu closed with no pick.
  EXPECT_EQ(win32::testing::PendingMenuSteps(), 1u);
  EXPECT_TRUE(IsWindow(frame)) << "no command";
  EXPECT_FALSE(pointer_watch::testing::CurrentSettings().hooked);
  EXPECT_FALSE(pointer_watch::testing::MoveMouse()) << "the hook is off once the menu closed";
  EXPECT_EQ(win32::testing::LiveMenuCount(), 0);
}

}  // namespace
}  // namespace shell_test
