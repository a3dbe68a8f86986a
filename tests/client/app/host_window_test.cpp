// The browser host child window: its messages, the tray-menu cancel timer
// and the end of the message loop when it goes.
#include "PointerWatch.h"
#include "app/HostWindow.h"
#include "cef/testing/cef_driver.h"
#include "support/shell_fixture.h"

namespace shell_test {
namespace {

class HostWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    context = Start();
    // The fake manager records each call as text and lets a case choose whether all browser
    // windows count as closed.
    browsers = UseFakeBrowserManager(context);
    // The title goes into the global buffer before the window is made, and the first test reads it
    // back from the window.
    wcscpy(g_szHostWindowTitle, L"Client");
    RegisterHostWindowClass(GetModuleHandleW(nullptr));
    // A return of 1 means the host was made, and g_hHostWindow then holds it.
    ASSERT_EQ(CreateHostChildWindow(GetModuleHandleW(nullptr), FrameWindow()), 1);
    host = g_hHostWindow;
  }

  // Whether CefQuitMessageLoop was called: the loop then ends before it takes the WM_QUIT posted here.
  static bool QuitRequested() {
    PostQuitMessage(0);
    CefRunMessageLoop();
    win32::testing::PumpUntilIdle();
    return win32::testing::TakeQuit();
  }

  CMainContext* context = nullptr;
  FakeBrowserManager* browsers = nullptr;
  HWND host = nullptr;
  // Keeping the CEF scope as a member keeps it alive for the whole test, not just for SetUp.
  cef::testing::ScopedCef cef;
};

TEST_F(HostWindowTest, TheHostIsAVisibleChildOfTheFrameThatThePointerWatchTalksTo) {
  EXPECT_EQ(GetParent(host), FrameWindow());
  EXPECT_TRUE(IsWindowVisible(host));
  wchar_t text[16];
  GetWindowTextW(host, text, 16);
  EXPECT_STREQ(text, L"Client");
  const auto watch = pointer_watch::testing::CurrentSettings();
  EXPECT_EQ(watch.window, host);
  EXPECT_EQ(watch.message, 1204u);
  EXPECT_EQ(g_hModuleInstance, GetModuleHandleW(nullptr));
}

TEST_F(HostWindowTest, MessagesOfTheHostWindow) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool open_windows;
    LRESULT result;
    std::vector<std::string> browser_calls;
    bool visible_after;
    bool exists_after;
  };
  // The cases run in order on one window. The close request only asks the manager to close all and
  // leaves the host shown. WM_CLOSE with windows open hides the host, and with none open it
  // destroys the host, so that case must come last.
  const Case cases[] = {
      {"size", WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480), false, 0, {"Resize 640x480"}, true, true},
      {"paint", WM_PAINT, 0, 0, false, 0, {}, true, true},
      {"command", WM_COMMAND, 1, 0, false, 0, {}, true, true},
      {"close request while windows close", MSG_CLOSE_REQUEST, 0, 0, true, 0, {"CloseAll"}, true, true},
      {"close while browser windows are open", WM_CLOSE, 0, 0, true, 0, {}, false, true},
      {"close with no browser window", WM_CLOSE, 0, 0, false, 0, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    browsers->calls.clear();
    // all_closed is what the fake reports when asked whether every browser window is gone.
    browsers->all_closed = !c.open_windows;
    EXPECT_EQ(SendMessageW(host, c.message, c.wParam, c.lParam), c.result);
    // Pumping lets follow-up posted messages run before the state is checked.
    win32::testing::PumpUntilIdle();
    EXPECT_EQ(browsers->calls, c.browser_calls);
    EXPECT_EQ(IsWindowVisible(host) != FALSE, c.visible_after);
    EXPECT_EQ(IsWindow(host) != FALSE, c.exists_after);
  }
  // Destroying the host in the last case must have asked CEF to leave its message loop.
  EXPECT_TRUE(QuitRequested()) << "the host window's end ends the message loop";
}

TEST_F(HostWindowTest, TheOpenRequestBringsTheFrameBack) {
  // Minimising first makes the restore visible through IsIconic.
  ShowWindow(FrameWindow(), SW_MINIMIZE);
  EXPECT_EQ(SendMessageW(host, MSG_OPEN_REQUEST, 0, 0), 0);
  EXPECT_FALSE(IsIconic(FrameWindow()));
  EXPECT_EQ(GetForegroundWindow(), FrameWindow());
}

TEST_F(HostWindowTest, MouseEventsCancelTheTrayMenuOnce200msAfterTheLast) {
  PWAPI_Hook();
  const HWND dispatcher = context->m_pDispatcher->GetHWND();
  auto cancels = [dispatcher] {
    const auto log = win32::testing::CancelModeLog();
    // Only cancel-mode sends to the dispatcher are counted; other windows in the log are ignored.
    return std::count(log.begin(), log.end(), dispatcher);
  };
  ASSERT_TRUE(pointer_watch::testing::MoveMouse());
  win32::testing::AdvanceTime(150);
  ASSERT_TRUE(pointer_watch::testing::MoveMouse());  // restarts the one timer
  win32::testing::AdvanceTime(150);
  // Moves at 0 and 150 ms, and the second one restarts the timer. At 300 ms only 150 ms have
  // passed since the last move, so nothing has fired yet. At 350 ms the 200 ms are up and one
  // cancel is sent.
  EXPECT_EQ(cancels(), 0);
  win32::testing::AdvanceTime(50);
  EXPECT_EQ(cancels(), 1);
  win32::testing::AdvanceTime(1000);
  // Once killed, the timer sends no further cancel however far the clock runs.
  EXPECT_EQ(cancels(), 1) << "the timer was killed";
  // The unknown timer id 99 returns 1 and sends no cancel.
  EXPECT_EQ(OnHostWindowTimer(host, 99), 1);
  EXPECT_EQ(cancels(), 1);
}

TEST_F(HostWindowTest, TheQuitEndsTheLoopThroughTheFramesClose) {
  delete context->m_pBrowserManager;
  // The fake is replaced by a CBrowserManager on the same dispatcher, so the close request goes
  // through that manager's own close-all.
  context->m_pBrowserManager = new CBrowserManager(context->m_pDispatcher);
  const HWND frame = FrameWindow();
  PostMessageW(host, MSG_CLOSE_REQUEST, 0, 0);
  win32::testing::PumpUntilIdle();
  // With no browser open, the request must reach the frame's close, which also takes the host with
  // it as the frame's child.
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(IsWindow(host));
  EXPECT_TRUE(QuitRequested());
}

TEST_F(HostWindowTest, OtherWindowsOfTheClassGetTheDefaultHandling) {
  // Another window of the host's class that is not g_hHostWindow: it gets default handling, so
  // WM_CLOSE destroys only that window.
  const HWND other = CreateWindowExW(0, L"KSWXWindowClass", L"", WS_CHILD, 0, 0, 0, 0, FrameWindow(), nullptr,
                                     nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // The close request sent to this window must not start the shutdown that the host's own request
  // starts, so the frame and the message loop are left alone.
  SendMessageW(other, MSG_CLOSE_REQUEST, 0, 0);
  SendMessageW(other, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(other));
  EXPECT_TRUE(IsWindow(FrameWindow()));
  EXPECT_FALSE(QuitRequested());
}

}  // namespace
}  // namespace shell_test
