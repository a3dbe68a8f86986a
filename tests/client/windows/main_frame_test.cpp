// The main frame: its saved size, the title-bar buttons, closing, staying on
// top with its tip, the update indication and bringing it to the front.
#include "support/shell_fixture.h"
#include "windows/MainFrameController.h"
#include "windows/WndUI.h"

namespace shell_test {
namespace {

// Starts from a zeroed rect, so a failed GetWindowRect yields zeros rather than uninitialised
// values.
RECT WindowRect(HWND hwnd) {
  RECT rc = {};
  GetWindowRect(hwnd, &rc);
  return rc;
}

bool Topmost(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

class MainFrameTest : public ShellTest {};

TEST_F(MainFrameTest, TheSavedSizeDecidesHowTheFrameOpens) {
  struct Case {
    const char* name;
    const char* ini;
    bool maximised;
    LONG width;
    LONG height;
  };
  // The keys are sb-width and sb-height in [ZEL]. Both set to -1, or a zero width, open the frame
  // maximised at the default 1200 x 700; a missing width falls back to 1200 while a saved height
  // is kept, so "only a height" gives 1200 x 900.
  const Case cases[] = {
      {"nothing saved", "", false, 1200, 700},
      {"saved while maximised", "[ZEL]\nsb-width=-1\nsb-height=-1\n", true, 1200, 700},
      {"a zero width", "[ZEL]\nsb-width=0\nsb-height=800\n", true, 1200, 700},
      {"a saved size", "[ZEL]\nsb-width=1300\nsb-height=800\n", false, 1300, 800},
      {"only a height", "[ZEL]\nsb-height=900\n", false, 1200, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    Start();
    const HWND frame = FrameWindow();
    ASSERT_TRUE(IsWindowVisible(frame));
    EXPECT_EQ(IsZoomed(frame) != FALSE, c.maximised);
    const RECT rc = WindowRect(frame);
    EXPECT_EQ(rc.right - rc.left, c.width);
    EXPECT_EQ(rc.bottom - rc.top, c.height);
    // Centred in the 1920 x 1040 work area.
    EXPECT_EQ(rc.left, (1920 - c.width) / 2);
    // For example, a 1300 x 800 frame sits at left (1920 - 1300) / 2 = 310 and top (1040 - 800) /
    // 2 = 120.
    EXPECT_EQ(rc.top, (1040 - c.height) / 2);
    wchar_t class_name[32];
    GetClassNameW(frame, class_name, 32);
    EXPECT_STREQ(class_name, L"KSMainFrameClass");
    // The context is deleted so that the next case's Start reads its own ini.
    CMainContext::DeleteInstance();
  }
}

TEST_F(MainFrameTest, ResizingSavesTheClientSizeMaximisingSavesMinusOneMinimisingNothing) {
  WriteIni("[ZEL]\nsb-width=1300\nsb-height=800\n");
  Start();
  const HWND frame = FrameWindow();
  // Minimising writes nothing, so the saved width stays 1300.
  SendMessageW(frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(IniValue(L"ZEL", L"sb-width"), L"1300");
  SendMessageW(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(IniValue(L"ZEL", L"sb-width"), L"-1");
  EXPECT_EQ(IniValue(L"ZEL", L"sb-height"), L"-1");
  SendMessageW(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
  // MoveWindow sends the size messages even without a repaint, which makes the frame save its new
  // size and lay out its controls again.
  MoveWindow(frame, 0, 0, 1400, 900, FALSE);
  EXPECT_EQ(IniValue(L"ZEL", L"sb-width"), L"1400");
  EXPECT_EQ(IniValue(L"ZEL", L"sb-height"), L"900");
  // The tip stays centred, 280 pixels wide.
  const RECT tip = Frame()->FindControl(L"tiplabel")->GetPos();
  // Centred on 1400 / 2 = 700: half of 280 is 140, so the tip spans 560 to 840, and it is 34
  // pixels high starting 10 from the top.
  EXPECT_EQ(tip.left, 700 - 140);
  EXPECT_EQ(tip.right, 700 + 140);
  EXPECT_EQ(tip.top, 10);
  EXPECT_EQ(tip.bottom, 44);
}

TEST_F(MainFrameTest, TheCloseButtonQuitsOrHidesAsCloseExitSays) {
  struct Case {
    const char* name;
    const char* ini;
    bool quits;
  };
  // A missing CloseExit acts like 1 and quits; only 0 hides the frame instead.
  const Case cases[] = {
      {"CloseExit missing", "", true},
      {"CloseExit 1", "[ZEL]\nCloseExit=1\n", true},
      {"CloseExit 0", "[ZEL]\nCloseExit=0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    Start();
    const HWND frame = FrameWindow();
    ASSERT_TRUE(DuiLib::testing::Click(frame, L"close-btn"));
    win32::testing::PumpUntilIdle();
    if (c.quits) {
      EXPECT_FALSE(IsWindow(frame)) << "no browser window is open, so the frame closes";
    } else {
      EXPECT_TRUE(IsWindow(frame));
      EXPECT_FALSE(IsWindowVisible(frame));
    }
    CMainContext::DeleteInstance();
  }
}

// While the fake browser manager reports open windows, both SC_CLOSE and WM_CLOSE only hide the
// frame; once all_closed is true, a WM_CLOSE destroys it.
TEST_F(MainFrameTest, AnyCloseOnlyHidesTheFrameWhileBrowserWindowsRemain) {
  CMainContext* context = Start();
  FakeBrowserManager* browsers = UseFakeBrowserManager(context);
  browsers->all_closed = false;
  const HWND frame = FrameWindow();
  // Sent rather than posted, so it is handled before SendMessageW returns and no pump is needed.
  SendMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_FALSE(IsWindowVisible(frame));
  browsers->all_closed = true;
  // Posted, so the pump below is what delivers it.
  PostMessageW(frame, WM_CLOSE, 0, 0);
  win32::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(frame));
}

// Each close request from the installer asks the browser manager to close everything, leaves the
// tray flashing alone and keeps the frame until no browser window remains.
TEST_F(MainFrameTest, TheInstallersCloseRequestQuitsAsTheTraysExitLeavingTheFlashing) {
  CMainContext* context = Start();
  FakeBrowserManager* browsers = UseFakeBrowserManager(context);
  browsers->all_closed = false;
  CTrayController* tray = context->m_pTray;
  ASSERT_NE(nullptr, tray);
  SetForegroundWindow(context->m_pDispatcher->GetHWND());  // the flashing goes on
  context->StartTrayFlash();
  const HWND frame = FrameWindow();
  PostMessageW(frame, 1999, 0, 0);
  win32::testing::PumpUntilIdle();
  // Exactly one CloseAll, and no other browser-manager call, for one request.
  EXPECT_EQ(browsers->calls, std::vector<std::string>{"CloseAll"});
  EXPECT_EQ(tray->m_flashing, 1) << "the flashing is left as it is";
  EXPECT_TRUE(IsWindow(frame)) << "the frame waits for the browser windows";

  // With no browser window left the quit ends with the frame.
  browsers->all_closed = true;
  // The same request again, now with all_closed true, destroys the frame.
  PostMessageW(frame, 1999, 0, 0);
  win32::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(frame));
}

// The pin option toggles WS_EX_TOPMOST and shows the tip for 5000 ms: it is still visible after
// 4999 ms and hidden after the 5000th.
TEST_F(MainFrameTest, ThePinKeepsTheFrameOnTopAndShowsATipForFiveSeconds) {
  Start();
  const HWND frame = FrameWindow();
  CControlUI* tip = Frame()->FindControl(L"tiplabel");
  ASSERT_TRUE(DuiLib::testing::Click(frame, L"pinoption"));
  EXPECT_TRUE(Topmost(frame));
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(tip->GetText(), L"已设置了保持窗口在最前，你可以在主窗口取消");
  win32::testing::AdvanceTime(4999);
  EXPECT_TRUE(tip->IsVisible());
  win32::testing::AdvanceTime(1);
  EXPECT_FALSE(tip->IsVisible());
  // Unpinning clears topmost and shows the tip again with the other text.
  ASSERT_TRUE(DuiLib::testing::Click(frame, L"pinoption"));
  EXPECT_FALSE(Topmost(frame));
  EXPECT_EQ(tip->GetText(), L"已取消了保持窗口在最前，你可以在主窗口取消");
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(IniValue(L"ZEL", L"pin"), L"(none)") << "nothing writes the pin setting";
}

// A saved pin=1 only selects the option at start-up; the frame is not made topmost and no tip is
// shown.
TEST_F(MainFrameTest, ASavedPinSelectsTheOptionWithoutMakingTheFrameTopmost) {
  WriteIni("[ZEL]\npin=1\n");
  Start();
  auto* pin = static_cast<COptionUI*>(Frame()->FindControl(L"pinoption"));
  EXPECT_TRUE(pin->IsSelected());
  EXPECT_FALSE(Topmost(FrameWindow()));
  EXPECT_FALSE(Frame()->FindControl(L"tiplabel")->IsVisible());
}

// Records the buttons' requests.
class RecordingHandler : public IMainFrameContrllerHandler {
 public:
  // Each override records only its own name, so a test can compare the exact sequence of requests.
  void OnQuit() override { calls.push_back("OnQuit"); }
  void OnStartUpdate() override { calls.push_back("OnStartUpdate"); }
  void OnGoBack() override { calls.push_back("OnGoBack"); }
  void OnGoForward() override { calls.push_back("OnGoForward"); }
  void OnRefresh() override { calls.push_back("OnRefresh"); }
  void OnShowSettings() override { calls.push_back("OnShowSettings"); }
  std::vector<std::string> calls;
};

TEST_F(MainFrameTest, TheTitleBarButtonsGoToTheHandler) {
  CMainContext* context = Start();
  RecordingHandler handler;
  // A second controller with its own recording handler, apart from the context's controller, so
  // button requests land in handler.calls.
  CMainFrameController controller(&handler, L"1.7.0.0", context->m_pGeneralSettings);
  controller.CreateMainFrame();
  const HWND frame = controller.GetMainFrame()->GetHWND();
  // backbtn starts disabled (see the next test), and Click fails on a disabled control, so both
  // buttons are enabled first.
  controller.GetMainFrame()->FindControl(L"backbtn")->SetEnabled(true);
  controller.GetMainFrame()->FindControl(L"forwardbtn")->SetEnabled(true);
  struct Case {
    const wchar_t* button;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {L"backbtn", {"OnGoBack"}},
      {L"forwardbtn", {"OnGoForward"}},
      {L"menubtn", {"OnShowSettings"}},
      {L"refreshbtn", {"OnRefresh"}},
      {L"aboutinfobtn", {}},
      {L"close-btn", {"OnQuit"}},
  };
  // The about window opens modally; the user closes it.
  DuiLib::testing::AnswerNextModal([](HWND about) { DuiLib::testing::Click(about, L"closebtn"); });
  // aboutinfobtn reaches no handler method, because the controller opens the about window itself;
  // close-btn becomes OnQuit here instead of closing the frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.button)));
    handler.calls.clear();
    ASSERT_TRUE(DuiLib::testing::Click(frame, c.button));
    EXPECT_EQ(handler.calls, c.calls);
  }
  // Zero pending shows that the aboutinfobtn click consumed the single queued answer.
  EXPECT_EQ(DuiLib::testing::PendingModalAnswers(), 0u);
  // The refresh button gives way to the spinning image until the page has loaded.
  EXPECT_FALSE(controller.GetMainFrame()->FindControl(L"refreshbtn")->IsVisible());
  auto* gif = static_cast<CGifAnimUI*>(controller.GetMainFrame()->FindControl(L"refreshgif"));
  EXPECT_TRUE(gif->IsVisible());
  EXPECT_TRUE(DuiLib::testing::IsPlaying(gif));
  // StartUpdate is passed straight on to the handler's OnStartUpdate.
  controller.StartUpdate();
  EXPECT_EQ(handler.calls.back(), "OnStartUpdate");
}

TEST_F(MainFrameTest, NavigationAndTheRefreshAnimationFollowTheWorkbench) {
  CMainContext* context = Start();
  const HWND frame = FrameWindow();
  EXPECT_FALSE(Frame()->FindControl(L"backbtn")->IsEnabled());
  // The first two flags set backbtn and forwardbtn; here back is enabled and forward is not.
  context->EnableNavigation(true, true, false);
  EXPECT_TRUE(Frame()->FindControl(L"backbtn")->IsEnabled());
  EXPECT_FALSE(Frame()->FindControl(L"forwardbtn")->IsEnabled());
  // Clicking refresh starts the spinning image, as the previous test shows; StopRefreshAnimation
  // then hides it, stops it and shows the button again.
  ASSERT_TRUE(DuiLib::testing::Click(frame, L"refreshbtn"));
  context->StopRefreshAnimation(0);
  auto* gif = static_cast<CGifAnimUI*>(Frame()->FindControl(L"refreshgif"));
  EXPECT_FALSE(gif->IsVisible());
  EXPECT_FALSE(DuiLib::testing::IsPlaying(gif));
  EXPECT_TRUE(Frame()->FindControl(L"refreshbtn")->IsVisible());
}

TEST_F(MainFrameTest, AnUpdateShowsTheUpdateButtonInPlaceOfTheAboutButton) {
  CMainContext* context = Start();
  CMainFrameController* controller = context->m_pMainFrameController;
  CControlUI* update = Frame()->FindControl(L"update");
  CControlUI* about = Frame()->FindControl(L"aboutinfobtn");
  // Before any update the update control is hidden, so Click on updatebtn fails.
  EXPECT_FALSE(update->IsVisible());
  EXPECT_FALSE(DuiLib::testing::Click(FrameWindow(), L"updatebtn"));
  controller->OnUpdateReady();
  EXPECT_TRUE(controller->HasUpdate());
  EXPECT_TRUE(update->IsVisible());
  EXPECT_FALSE(about->IsVisible());
  DuiLib::testing::AnswerNextModal([](HWND window) { DuiLib::testing::Click(window, L"closebtn"); });
  EXPECT_TRUE(DuiLib::testing::Click(FrameWindow(), L"updatebtn"));
  EXPECT_EQ(DuiLib::testing::PendingModalAnswers(), 0u);
  // With an update, aboutinfobtn is hidden and cannot be clicked, so updatebtn is the only way to
  // open the about window.
  EXPECT_FALSE(DuiLib::testing::Click(FrameWindow(), L"aboutinfobtn"));
}

TEST_F(MainFrameTest, BringToFrontRestoresShowsOrRaisesTheFrame) {
  struct Case {
    const char* name;
    const char* ini;
    std::function<void(HWND)> before;
    bool maximised;
  };
  // A minimised frame comes back in its earlier state, maximised when the saved size is -1; a
  // hidden frame is shown; a frame behind another window is raised.
  const Case cases[] = {
      {"minimised with a saved size", "[ZEL]\nsb-width=1300\nsb-height=800\n",
       [](HWND f) { ShowWindow(f, SW_MINIMIZE); }, false},
      {"minimised, last closed maximised", "[ZEL]\nsb-width=-1\nsb-height=-1\n",
       [](HWND f) { ShowWindow(f, SW_MINIMIZE); }, true},
      {"hidden", "", [](HWND f) { ShowWindow(f, SW_HIDE); }, false},
      {"behind another window", "",
       [](HWND) {
         // A separate top-level popup of its own class takes the foreground, so the frame starts
         // behind it.
         WNDCLASSW wc = {};
         wc.lpfnWndProc = DefWindowProcW;
         wc.lpszClassName = L"Other";
         RegisterClassW(&wc);
         SetForegroundWindow(
             CreateWindowExW(0, L"Other", L"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    Start();
    const HWND frame = FrameWindow();
    c.before(frame);
    Frame()->BringToFront();
    win32::testing::PumpUntilIdle();
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_EQ(IsZoomed(frame) != FALSE, c.maximised);
    EXPECT_EQ(GetForegroundWindow(), frame);
    // Being brought to the front must not leave the frame topmost.
    EXPECT_FALSE(Topmost(frame));
    CMainContext::DeleteInstance();
  }
}

TEST_F(MainFrameTest, AMaximisedFrameLeavesTheTaskbarFree) {
  // Two monitors, each given as its area and then its work area; the second monitor spans x 1920
  // to 3200, and its work area starts 60 pixels in, at 1980.
  win32::testing::SetMonitors(
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1024}, {1980, 0, 3200, 1024}}});
  Start();
  const HWND frame = FrameWindow();
  // At x = 2000 the frame lies on the second monitor, so that monitor decides the maximised
  // placement.
  MoveWindow(frame, 2000, 100, 1200, 700, FALSE);
  MINMAXINFO info = {};
  SendMessageW(frame, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The maximised position is the work area's origin taken relative to the monitor's origin: 1980
  // - 1920 = 60 and 0 - 0 = 0; the size expected is 1280 x 1024, the second monitor's full width
  // and height.
  EXPECT_EQ(info.ptMaxPosition.x, 60);
  EXPECT_EQ(info.ptMaxPosition.y, 0);
  EXPECT_EQ(info.ptMaxSize.x, 1280);
  EXPECT_EQ(info.ptMaxSize.y, 1024);
  EXPECT_EQ(info.ptMinTrackSize.x, 1200) << "the skin's minimum still applies";
  EXPECT_EQ(info.ptMinTrackSize.y, 700);
}

TEST_F(MainFrameTest, RestoringClearsThePendingNotificationWhenNotificationsAreShown) {
  struct Case {
    const char* name;
    const char* ini;
    WPARAM command;
    bool cleared;
  };
  // The low four bits of a WM_SYSCOMMAND code belong to the system, so a restore must still be
  // recognised when they are set, as the 0x2 case shows; a minimise, or NotifyShow set to 0,
  // leaves the pending notification in place.
  const Case cases[] = {
      {"restore", "", SC_RESTORE, true},
      {"caption double-click", "", SC_RESTORE | 0x2, true},
      {"NotifyShow off", "[Notice]\nNotifyShow=0\n", SC_RESTORE, false},
      {"minimise", "", SC_MINIMIZE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    CMainContext* context = Start();
    auto* notifications = UseFakeNotifications(context);
    notifications->SetPending(true);
    SendMessageW(FrameWindow(), WM_SYSCOMMAND, c.command, 0);
    EXPECT_EQ(notifications->IsPending(), !c.cleared);
    CMainContext::DeleteInstance();
  }
}

TEST_F(MainFrameTest, TheFocusGoesToTheBrowserUnlessANotificationWaits) {
  struct Case {
    const char* name;
    const char* ini;
    bool has_list;
    bool pending;
    bool focused;
  };
  // The browser gets the focus when nothing is pending, or when NotifyShow is 0 even with a
  // notification waiting; with no notification list at all, it gets none.
  const Case cases[] = {
      {"nothing pending", "", true, false, true},
      {"a notification waits", "", true, true, false},
      {"waiting, NotifyShow off", "[Notice]\nNotifyShow=0\n", true, true, true},
      {"no notification list", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    CMainContext* context = Start();
    FakeBrowserManager* browsers = UseFakeBrowserManager(context);
    if (c.has_list) {
      auto* notifications = UseFakeNotifications(context);
      notifications->SetPending(c.pending);
    } else {
      // The list is deleted and its pointer set to null, so the frame sees no notification list.
      delete context->m_pNotificationList;
      context->m_pNotificationList = nullptr;
    }
    // WM_SETFOCUS is handled and returns 0 in every case.
    EXPECT_EQ(SendMessageW(FrameWindow(), WM_SETFOCUS, 0, 0), 0);
    EXPECT_EQ(browsers->calls,
              c.focused ? std::vector<std::string>{"FocusCurrentBrowser"} : std::vector<std::string>{});
    CMainContext::DeleteInstance();
  }
}

TEST_F(MainFrameTest, TheWndControlKeepsItsWindowOnItsRectangle) {
  CMainContext* context = Start();
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"Hosted";
  RegisterClassW(&wc);
  const HWND hosted =
      CreateWindowExW(0, L"Hosted", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, FrameWindow(), nullptr, nullptr, nullptr);
  auto* wnd = static_cast<CWndUI*>(Frame()->FindControl(L"wnd"));
  // A value that is no window handle is refused.
  EXPECT_FALSE(wnd->Attach(reinterpret_cast<HWND>(0x4321)));
  ASSERT_TRUE(wnd->Attach(hosted));
  auto placed = [&] {
    RECT window = WindowRect(hosted);
    RECT frame = WindowRect(FrameWindow());
    // The hosted window's screen rect is made relative to the frame's top-left before it is
    // compared with the control's position; a zero-width control does not count as placed.
    OffsetRect(&window, -frame.left, -frame.top);
    const RECT& control = wnd->GetPos();
    return window.left == control.left && window.top == control.top && window.right == control.right &&
           window.bottom == control.bottom && control.right > control.left;
  };
  EXPECT_TRUE(placed());
  MoveWindow(FrameWindow(), 0, 0, 1500, 900, FALSE);
  EXPECT_TRUE(placed()) << "laid out again with the frame";
  MoveWindow(hosted, 5, 5, 10, 10, FALSE);
  // The hosted window was moved away; any event on the control puts it back on its rectangle.
  DuiLib::testing::SendEvent(wnd, DuiLib::UIEVENT_MOUSEMOVE);
  EXPECT_TRUE(placed()) << "any event of the control puts the window back";
  // Hiding the body container hides the hosted window too, and showing it again shows the window.
  Frame()->FindControl(L"body")->SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(hosted));
  Frame()->FindControl(L"body")->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(hosted));
  context->m_pMainFrameController->AttachHostWindow();  // no host window made: nothing changes
  EXPECT_TRUE(placed());
}

}  // namespace
}  // namespace shell_test
