// The incoming-call list and its popups: when a call shows, what each click
// reports, closing them all.
#include "popup_fixture.h"

namespace shell_test {
namespace {

using Lines = std::vector<std::wstring>;

class IncomingCallListTest : public PopupTest {};

// Skin 216 with the reject button that the program's skin leaves out.
class RejectSkinCallWindow : public CIncomingCallWindow {
 public:
  using CIncomingCallWindow::CIncomingCallWindow;
  // Inline 220 x 280 skin with reject-btn beside answer-btn; the control names must match those
  // the base window looks up for its clicks and its text.
  DuiLib::CDuiString GetSkinFile() override {
    return LR"(<Window size="220,280"><VerticalLayout>
        <HorizontalLayout height="30"><Control width="200" /><Button name="closebtn" width="10" height="10" /></HorizontalLayout>
        <Label name="telephone" height="17" /><Control height="70" />
        <HorizontalLayout height="28"><Button name="reject-btn" width="75" /><Button name="answer-btn" width="75" />
        <Control /></HorizontalLayout><Control /></VerticalLayout></Window>)";
  }
  DuiLib::UILIB_RESOURCETYPE GetResourceType() const override { return DuiLib::UILIB_FILE; }
};

// Each case takes away one condition a call needs in order to show: no settings, NotifyBalloon set
// to 0, no main-frame controller, or the frame in the foreground.
TEST_F(IncomingCallListTest, NoPopupAndNoReportUnlessACallMayShow) {
  struct Case {
    const char* name;
    const char* ini;
    bool settings;
    bool controller;
    bool front;
  };
  const Case cases[] = {
      {"no settings", "", false, true, false},
      {"NotifyBalloon off", "[Notice]\nNotifyBalloon=0\n", true, true, false},
      {"no main-frame controller", "", true, false, false},
      {"frame in front", "", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous context is deleted before the ini is written, so Start builds a new context
    // that reads this case's settings.
    CMainContext::DeleteInstance();
    WriteIni(c.ini);
    context = Start();
    // The controller is deleted and its pointer set to null, so the list sees no controller at
    // all.
    if (!c.controller) {
      delete context->m_pMainFrameController;
      context->m_pMainFrameController = nullptr;
    }
    // Only the "frame in front" case puts the frame in the foreground; every other case puts the
    // dispatcher window in front.
    SetForegroundWindow(c.front ? FrameWindow() : DispatcherWindow());
    CIncomingCallList list(c.settings ? context->m_pGeneralSettings : nullptr, context);
    RecordingCallHandler handler;
    list.Show("13800000000", &handler);
    EXPECT_TRUE(list.GetOpen().empty());
    EXPECT_EQ(CIncomingCallWindow::LiveCount(), 0);
    EXPECT_EQ(FindWindowW(L"KSIncomingWindowClass", nullptr), nullptr);
    // Pump first, so that a report posted by Show would have arrived before the check below.
    win32::testing::PumpUntilIdle();
    EXPECT_TRUE(handler.actions.empty());
  }
}

TEST_F(IncomingCallListTest, TheCallShowsWithItsTelephoneTextAsItIs) {
  RecordingCallHandler handler;
  // The telephone text holds braces and tags that a markup parser would read as markup.
  CIncomingCallWindow* popup = ShowCall(&handler, "{b}138<i>0 / 张三");
  ASSERT_NE(popup, nullptr);
  const HWND hwnd = popup->GetHWND();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // The popup is shown without taking the foreground.
  EXPECT_NE(GetForegroundWindow(), hwnd);
  // All bits of this extended-style mask must be set; the notification popup is checked against
  // the same mask.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & 0x188u, 0x188u);
  wchar_t title[32] = {};
  GetWindowTextW(hwnd, title, 32);
  EXPECT_STREQ(title, L"消息通知");
  EXPECT_EQ(DuiLib::testing::Shown(DuiLib::testing::Find(hwnd, L"telephone")).lines, Lines{L"{b}138<i>0 / 张三"});
  // A full minute passes and the window is still open; unlike the notification popup, this popup
  // has no auto-close.
  win32::testing::AdvanceTime(60 * 1000);
  EXPECT_TRUE(IsWindow(hwnd)) << "no timer closes it";
}

TEST_F(IncomingCallListTest, EachClickReportsItsActionOnce) {
  struct Case {
    const char* name;
    const wchar_t* where;
    bool reject_skin;
    std::vector<int> actions;
  };
  // Action codes as reported: answer gives 1, a click on the body gives 0, reject gives 2, and the
  // close button reports nothing.
  const Case cases[] = {
      {"answer", L"answer-btn", false, {1}},
      {"body", L"telephone", false, {0}},
      {"close button", L"closebtn", false, {}},
      {"reject in a skin that has it", L"reject-btn", true, {2}},
      {"answer in that skin", L"answer-btn", true, {1}},
      {"body in that skin", L"telephone", true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCallHandler handler;
    HWND hwnd = nullptr;
    if (c.reject_skin) {
      // Made with new and never deleted here; the LiveCount check below shows that the window
      // frees itself once it is closed.
      auto* popup = new RejectSkinCallWindow(nullptr, &handler);
      ASSERT_TRUE(popup->Popup("13800000000"));
      hwnd = popup->GetHWND();
    } else {
      CIncomingCallWindow* popup = ShowCall(&handler);
      ASSERT_NE(popup, nullptr);
      hwnd = popup->GetHWND();
    }
    // Two clicks before the close is handled: still one report.
    ASSERT_TRUE(DuiLib::testing::PostClickAt(hwnd, Centre(hwnd, c.where)));
    // Both clicks are posted before any message is pumped, so the second one reaches a window that
    // is already closing and must not add a report.
    ASSERT_TRUE(DuiLib::testing::PostClickAt(hwnd, Centre(hwnd, c.where)));
    win32::testing::PumpUntilIdle();
    EXPECT_EQ(handler.actions, c.actions);
    EXPECT_FALSE(IsWindow(hwnd));
    // Every closing path, whichever control was clicked, also takes the popup off the context's
    // list.
    EXPECT_TRUE(context->m_pIncomingCallList->GetOpen().empty());
    EXPECT_EQ(CIncomingCallWindow::LiveCount(), 0);
  }
}

TEST_F(IncomingCallListTest, ClosingTheCallsClosesEveryPopupWithoutAReport) {
  RecordingCallHandler handler;
  CIncomingCallWindow* first = ShowCall(&handler);
  CIncomingCallWindow* second = ShowCall(&handler, "13900000000 / 李四");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const HWND windows[] = {first->GetHWND(), second->GetHWND()};
  // The list asks each popup to close but does not remove it yet; see the message below.
  context->CloseIncomingCalls();
  EXPECT_EQ(context->m_pIncomingCallList->GetOpen().size(), 2u) << "each leaves at its WM_CLOSE";
  // Pumping delivers each WM_CLOSE; closing from the list is not a click, so the handler gets no
  // action.
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(context->m_pIncomingCallList->GetOpen().empty());
  for (HWND hwnd : windows) EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(handler.actions.empty());
  EXPECT_EQ(CIncomingCallWindow::LiveCount(), 0);
}

TEST_F(IncomingCallListTest, TheSkinHoldsTheNamedControls) {
  // A null handler is accepted when a call is shown.
  CIncomingCallWindow* popup = ShowCall(nullptr);
  ASSERT_NE(popup, nullptr);
  const HWND hwnd = popup->GetHWND();
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.right - rect.left, 220);
  EXPECT_EQ(rect.bottom - rect.top, 280);
  wchar_t class_name[64] = {};
  GetClassNameW(hwnd, class_name, 64);
  EXPECT_STREQ(class_name, L"KSIncomingWindowClass");
  auto* telephone = static_cast<DuiLib::CLabelUI*>(DuiLib::testing::Find(hwnd, L"telephone")->GetInterface(L"Label"));
  ASSERT_NE(telephone, nullptr);
  // Plain text rather than html, so markup in the number stays literal; the end-ellipsis style
  // cuts a long text at its end.
  EXPECT_FALSE(telephone->IsShowHtml());
  EXPECT_EQ(telephone->GetFixedWidth(), 205);
  EXPECT_EQ(telephone->GetFixedHeight(), 17);
  EXPECT_TRUE(telephone->GetTextStyle() & DT_END_ELLIPSIS);
  DuiLib::CControlUI* answer = DuiLib::testing::Find(hwnd, L"answer-btn");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->GetFixedWidth(), 75);
  EXPECT_EQ(answer->GetFixedHeight(), 28);
  EXPECT_EQ(answer->GetText(), L"接听");
  DuiLib::CControlUI* close = DuiLib::testing::Find(hwnd, L"closebtn");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->GetFixedWidth(), 10);
  DuiLib::CControlUI* avatar = DuiLib::testing::Find(hwnd, L"avatar-img");
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->GetFixedWidth(), 70);
  EXPECT_EQ(avatar->GetFixedHeight(), 70);
  // The program's skin has no reject button, which is why RejectSkinCallWindow supplies its own
  // skin.
  EXPECT_EQ(DuiLib::testing::Find(hwnd, L"reject-btn"), nullptr);
  // The minimum height equals the window's 280-pixel height.
  EXPECT_EQ(DuiLib::testing::ManagerOf(hwnd)->GetMinInfo().cy, 280);
}

}  // namespace
}  // namespace shell_test
