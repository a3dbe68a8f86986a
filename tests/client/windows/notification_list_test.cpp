// The notification list and its popups: what the settings ask for, the
// content fitted to two lines and shown literally, placement, auto-close and
// clicks.
#include "popup_fixture.h"
#include "windows/PopupPlacement.h"

namespace shell_test {
namespace {

using Lines = std::vector<std::wstring>;

class NotificationListTest : public PopupTest {};

TEST_F(NotificationListTest, ShowFollowsTheSettingsTheFrameAndTheTray) {
  // The 32 values of mask cover every combination of the five bits. The tray timer starts only
  // with NotifyFlashIcon on, the frame not in front and the tray not already flashing.
  // FlashWindowEx runs whenever NotifyFlashIcon is on, a popup opens only with NotifyBalloon on
  // and the frame behind, and the frame is brought forward only with NotifyShow on and the frame
  // behind. For example, mask 13 (flash 1, balloon 0, show 1, front 1, tray 0) gives one flash, no
  // timer, no popup and nothing pending.
  for (int mask = 0; mask < 32; ++mask) {
    const int flash_icon = mask & 1;
    const int balloon = (mask >> 1) & 1;
    const int show = (mask >> 2) & 1;
    const bool front = (mask >> 3) & 1;
    const bool tray_flashing = (mask >> 4) & 1;
    SCOPED_TRACE(::testing::Message() << "NotifyFlashIcon=" << flash_icon << " NotifyBalloon=" << balloon
                                      << " NotifyShow=" << show << " front=" << front
                                      << " tray flashing=" << tray_flashing);
    // Each combination gets a new context that reads its own ini.
    CMainContext::DeleteInstance();
    WriteIni("[Notice]\nNotifyFlashIcon=" + std::to_string(flash_icon) + "\nNotifyBalloon=" +
             std::to_string(balloon) + "\nNotifyShow=" + std::to_string(show) + "\n");
    context = Start();
    ASSERT_NE(context->m_pNotificationList, nullptr);
    const HWND other = DispatcherWindow();
    SetForegroundWindow(front ? FrameWindow() : other);
    // The tray's flashing state is set directly, to model a flash already running.
    context->m_pTray->m_flashing = tray_flashing ? 1 : 0;
    const size_t changes_before = TrayIconChanges().size();
    RecordingNotificationHandler handler;
    context->m_pNotificationList->Show("标题", "text", "", Int(3), &handler);

    const bool timer = flash_icon && !front && !tray_flashing;
    EXPECT_EQ(context->m_pTray->m_flashing, timer || tray_flashing ? 1 : 0);
    const auto flashes = win32::testing::FlashLog();
    ASSERT_EQ(flashes.size(), flash_icon ? 1u : 0u);
    if (flash_icon) {
      EXPECT_EQ(flashes[0].hwnd, FrameWindow());
      // Flashes the taskbar button until the frame comes forward: 3 times, 800 ms apart.
      EXPECT_EQ(flashes[0].dwFlags, static_cast<DWORD>(FLASHW_TRAY | FLASHW_TIMERNOFG));
      EXPECT_EQ(flashes[0].uCount, 3u);
      EXPECT_EQ(flashes[0].dwTimeout, 800u);
    }
    const auto& open = context->m_pNotificationList->GetOpen();
    const bool popup = balloon && !front;
    ASSERT_EQ(open.size(), popup ? 1u : 0u);
    if (popup) {
      const HWND hwnd = open[0]->GetHWND();
      EXPECT_TRUE(IsWindowVisible(hwnd));
      EXPECT_NE(GetForegroundWindow(), hwnd) << "shown without activation";
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & 0x188u, 0x188u);
      wchar_t title[32] = {};
      GetWindowTextW(hwnd, title, 32);
      EXPECT_STREQ(title, L"消息通知");
      wchar_t class_name[64] = {};
      GetClassNameW(hwnd, class_name, 64);
      EXPECT_STREQ(class_name, L"KSNotificationWindowClass");
    }
    const bool brought = show && !front;
    EXPECT_EQ(GetForegroundWindow() == FrameWindow(), front || brought);
    // Pending is set only when the frame was brought forward and NotifyFlashIcon is on.
    EXPECT_EQ(context->m_pNotificationList->IsPending(), brought && flash_icon);
    // The tray timer alternates the icon; without one the tray stays as it was.
    SetForegroundWindow(other);
    // A single 500 ms tick changes the icon once, but only when the timer is running.
    win32::testing::AdvanceTime(500);
    EXPECT_EQ(TrayIconChanges().size() - changes_before, timer ? 1u : 0u);
    EXPECT_TRUE(handler.clicks.empty());
    // The desktop is reset so that the next combination starts with an empty flash log.
    win32::testing::ResetDesktop();
  }
}

// With null settings, Show opens nothing, flashes nothing, leaves nothing pending and does not
// bring the frame forward.
TEST_F(NotificationListTest, WithoutSettingsNothingHappens) {
  PutFrameBehind();
  CNotificationList list(nullptr, context);
  RecordingNotificationHandler handler;
  list.Show("标题", "text", "", Int(1), &handler);
  EXPECT_TRUE(list.GetOpen().empty());
  EXPECT_TRUE(win32::testing::FlashLog().empty());
  EXPECT_EQ(context->m_pTray->m_flashing, 0);
  EXPECT_FALSE(list.IsPending());
  EXPECT_NE(GetForegroundWindow(), FrameWindow());
  EXPECT_EQ(CNotificationWindow::LiveCount(), 0);
}

TEST_F(NotificationListTest, TheContentIsCutIntoTwoLinesOfTheFixedControl) {
  const std::wstring sep = L"{n}{y 18}";
  const std::wstring w22(22, L'x'), w19(19, L'x');
  struct Case {
    const char* name;
    std::wstring text;
    int height;
    std::wstring result;
  };
  // The control is 220 pixels wide and a line is 18 high, so with 10-pixel glyphs a line holds 22
  // characters. The last line holds only 19, leaving 30 pixels for "...". Each full line ends with
  // the separator, while a cut line ends with "..." instead. A height of 40 gives two lines, 18
  // gives one, and 17 gives none, so the text becomes empty.
  const Case cases[] = {
      {"empty", L"", 40, sep + sep},
      {"short", L"abc", 40, L"abc" + sep + sep},
      {"two lines exactly", w22 + w19, 40, w22 + sep + w19 + sep},
      {"one character more", w22 + w19 + L"y", 40, w22 + sep + w19 + L"..."},
      {"lower than a line", L"abc", 17, L""},
      {"one line high", w22 + L"y", 18, std::wstring(19, L'x') + L"..."},
      {"wider than the control", L"W", 40, sep + L"..."},
  };
  CNotificationWindow* popup = ShowNotification(nullptr);
  ASSERT_NE(popup, nullptr);
  win32::testing::GlyphMetricScope metric([](wchar_t c) { return c == L'W' ? 300 : 10; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DuiLib::CTextUI control;
    control.SetShowHtml(true);
    control.SetFixedWidth(220);
    control.SetFixedHeight(c.height);
    popup->FitContent(&control, c.text, 18);
    EXPECT_EQ(std::wstring(control.GetText().GetData()), c.result);
    // The DC is released on every call, including the call with a null control below.
    EXPECT_EQ(win32::testing::OpenDCCount(), 0) << "the DC is released";
  }
  // A null control is accepted and leaves no DC open.
  popup->FitContent(nullptr, L"abc", 18);
  EXPECT_EQ(win32::testing::OpenDCCount(), 0);
}

TEST_F(NotificationListTest, MarkupInTheMessageShowsAsItsOwnCharacters) {
  win32::testing::GlyphMetricScope metric(10);
  const std::wstring texts[] = {L"{n}", L"{i /etc/passwd}", L"<b>x</b>", L"{a http://x}y{/a}", L"<{>", L"{"};
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    CNotificationWindow* popup = ShowNotification(nullptr, CefString(text));
    ASSERT_NE(popup, nullptr);
    const auto shown = DuiLib::testing::Shown(DuiLib::testing::Find(popup->GetHWND(), L"content"));
    // The text appears as one line of its own characters; the two separators add two empty lines,
    // and no image or link is made.
    EXPECT_EQ(shown.lines, (Lines{text, L"", L""}));
    EXPECT_TRUE(shown.images.empty());
    EXPECT_TRUE(shown.links.empty());
    EXPECT_EQ(win32::testing::OpenDCCount(), 0);
  }
  // A cut line keeps whole escapes: 22 and 19 braces, then "...".
  CNotificationWindow* popup = ShowNotification(nullptr, CefString(std::wstring(50, L'{')));
  const auto shown = DuiLib::testing::Shown(DuiLib::testing::Find(popup->GetHWND(), L"content"));
  EXPECT_EQ(shown.lines, (Lines{std::wstring(22, L'{'), std::wstring(19, L'{') + L"..."}));
  const auto title = DuiLib::testing::Shown(DuiLib::testing::Find(popup->GetHWND(), L"title"));
  EXPECT_EQ(title.lines, Lines{L"标题"});
}

TEST_F(NotificationListTest, TheTitleAndTheAvatarAreFilledIn) {
  PutFrameBehind();
  // The title keeps its braces as plain text, and the avatar path is used as the background image
  // just as given.
  context->m_pNotificationList->Show("{b}名字", "text", "/data/Image/head.png", nullptr, nullptr);
  ASSERT_EQ(context->m_pNotificationList->GetOpen().size(), 1u);
  const HWND hwnd = context->m_pNotificationList->GetOpen()[0]->GetHWND();
  EXPECT_EQ(DuiLib::testing::Find(hwnd, L"title")->GetText(), L"{b}名字");
  EXPECT_STREQ(DuiLib::testing::Find(hwnd, L"avatar-img")->GetBkImage(), L"/data/Image/head.png");
  CNotificationWindow* plain = ShowNotification(nullptr);
  // Without a path, the avatar uses the default image from the program's resources.
  EXPECT_STREQ(DuiLib::testing::Find(plain->GetHWND(), L"avatar-img")->GetBkImage(), L"res='328' restype='PNG'");
}

TEST_F(NotificationListTest, PopupsSitAtTheBottomRightOfTheNearestWorkArea) {
  struct Case {
    const char* name;
    RECT area;
    RECT work;
    POINT notification;
    POINT call;
  };
  // Popups sit 6 pixels in from the right and bottom of the work area: 1920 - 320 - 6 = 1594 and
  // 1040 - 80 - 6 = 954. The call popup sits 200 higher because it is 280 tall. When a work area
  // is too small, each coordinate is clamped to its left or top: 400 - 326 = 74 becomes 100, while
  // the call's 174 is kept.
  const Case cases[] = {
      {"ordinary", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {1594, 954}, {1694, 754}},
      {"negative coordinates", {-1920, -200, 0, 880}, {-1920, -200, 0, 840}, {-326, 754}, {-226, 554}},
      {"smaller than the popup", {100, 50, 400, 150}, {100, 50, 400, 120}, {100, 50}, {174, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win32::testing::SetMonitors({{c.area, c.work}});
    CNotificationWindow* popup = ShowNotification(nullptr);
    ASSERT_NE(popup, nullptr);
    RECT rect;
    GetWindowRect(popup->GetHWND(), &rect);
    EXPECT_EQ(rect.left, c.notification.x);
    EXPECT_EQ(rect.top, c.notification.y);
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 80);
    CIncomingCallWindow* call = ShowCall(nullptr);
    ASSERT_NE(call, nullptr);
    GetWindowRect(call->GetHWND(), &rect);
    EXPECT_EQ(rect.left, c.call.x);
    EXPECT_EQ(rect.top, c.call.y);
    EXPECT_EQ(rect.right - rect.left, 220);
  }
}

// A tick comes every 500 ms, and the popup closes on the eleventh tick in a row with the cursor
// outside it; a tick with the cursor inside starts the count again.
TEST_F(NotificationListTest, ThePopupClosesAfterElevenTicksWithTheCursorAway) {
  CNotificationWindow* popup = ShowNotification(nullptr);
  ASSERT_NE(popup, nullptr);
  const HWND hwnd = popup->GetHWND();
  RECT rect;
  GetWindowRect(hwnd, &rect);
  win32::testing::AdvanceTime(10 * 500);
  EXPECT_TRUE(IsWindow(hwnd)) << "ten ticks outside";
  win32::testing::AdvanceTime(500);
  EXPECT_FALSE(IsWindow(hwnd)) << "the eleventh";
  EXPECT_TRUE(context->m_pNotificationList->GetOpen().empty());

  popup = ShowNotification(nullptr);
  const HWND second = popup->GetHWND();
  win32::testing::AdvanceTime(5 * 500);
  // The cursor is put inside the rect the first popup had, which the second popup shares because
  // both take the same placement.
  win32::testing::SetCursorPosition(POINT{rect.left + 10, rect.top + 10});
  win32::testing::AdvanceTime(500);  // tick 6, inside
  win32::testing::SetCursorPosition(POINT{0, 0});
  win32::testing::AdvanceTime(10 * 500);
  EXPECT_TRUE(IsWindow(second)) << "the count started again";
  win32::testing::AdvanceTime(500);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(CNotificationWindow::LiveCount(), 0);
}

TEST_F(NotificationListTest, AClickReportsTheDatumOnceAndCloses) {
  struct Case {
    const char* name;
    const wchar_t* where;  // control under the click
    int clicks;
    bool handler;
    size_t reports;
  };
  // A click on the content or the avatar reports the datum given to Show once; the close button,
  // or a missing handler, reports nothing, yet the popup still closes in every case.
  const Case cases[] = {
      {"body", L"content", 1, true, 1},
      {"two clicks queued", L"content", 2, true, 1},
      {"avatar", L"avatar-img", 1, true, 1},
      {"close button", L"closebtn", 1, true, 0},
      {"no handler", L"content", 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingNotificationHandler handler;
    CNotificationWindow* popup = ShowNotification(c.handler ? &handler : nullptr, "text", Int(42));
    ASSERT_NE(popup, nullptr);
    const HWND hwnd = popup->GetHWND();
    for (int i = 0; i < c.clicks; ++i) ASSERT_TRUE(DuiLib::testing::PostClickAt(hwnd, Centre(hwnd, c.where)));
    win32::testing::PumpUntilIdle();
    ASSERT_EQ(handler.clicks.size(), c.reports);
    if (c.reports) {
      // The reported datum is the same integer 42 that was passed to Show.
      ASSERT_TRUE(handler.clicks[0]);
      EXPECT_EQ(handler.clicks[0]->GetInt(), 42);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(context->m_pNotificationList->GetOpen().empty());
    EXPECT_EQ(CNotificationWindow::LiveCount(), 0);
  }
}

TEST_F(NotificationListTest, APopupLeavesItsListAtWmCloseAndIsFreedAfterItsWindow) {
  CNotificationWindow* first = ShowNotification(nullptr);
  CNotificationWindow* second = ShowNotification(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CNotificationWindow::LiveCount(), 2);
  const HWND hwnd = first->GetHWND();
  // Sent synchronously: within this one call the popup leaves the list, its window is destroyed
  // and the object is freed, so LiveCount drops to 1.
  SendMessageW(hwnd, WM_CLOSE, 1, 0);
  EXPECT_EQ(context->m_pNotificationList->GetOpen(), std::vector<CNotificationWindow*>{second});
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(CNotificationWindow::LiveCount(), 1);
}

TEST_F(NotificationListTest, TheSkinHoldsTheNamedControls) {
  CNotificationWindow* popup = ShowNotification(nullptr);
  ASSERT_NE(popup, nullptr);
  const HWND hwnd = popup->GetHWND();
  auto* content = static_cast<DuiLib::CLabelUI*>(DuiLib::testing::Find(hwnd, L"content")->GetInterface(L"Text"));
  ASSERT_NE(content, nullptr);
  // 220 x 40 matches the width and the two 18-pixel lines that FitContent fills; html is on
  // because the fitted text uses separators.
  EXPECT_EQ(content->GetFixedWidth(), 220);
  EXPECT_EQ(content->GetFixedHeight(), 40);
  EXPECT_TRUE(content->IsShowHtml());
  EXPECT_EQ(content->GetFont(), 2);
  auto* title = static_cast<DuiLib::CLabelUI*>(DuiLib::testing::Find(hwnd, L"title")->GetInterface(L"Label"));
  ASSERT_NE(title, nullptr);
  // The title is plain text with an end ellipsis, so markup in it shows literally and a long title
  // is cut.
  EXPECT_FALSE(title->IsShowHtml());
  EXPECT_TRUE(title->GetTextStyle() & DT_END_ELLIPSIS);
  DuiLib::CControlUI* close = DuiLib::testing::Find(hwnd, L"closebtn");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->GetFixedWidth(), 12);
  EXPECT_EQ(close->GetFixedHeight(), 12);
  DuiLib::CControlUI* avatar = DuiLib::testing::Find(hwnd, L"avatar-img");
  EXPECT_EQ(avatar->GetFixedWidth(), 60);
  EXPECT_EQ(avatar->GetFixedHeight(), 60);
  EXPECT_EQ(DuiLib::testing::Find(hwnd, L"layout")->GetBkColor(), 0xFF1DABA7u);
  const DuiLib::CPaintManagerUI* manager = DuiLib::testing::ManagerOf(hwnd);
  EXPECT_EQ(manager->GetMinInfo().cx, 320);
  EXPECT_EQ(manager->GetMinInfo().cy, 80);
  EXPECT_EQ(manager->GetCaptionRect().bottom, 0) << "no caption area";
}

}  // namespace
}  // namespace shell_test
