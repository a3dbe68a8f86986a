// Clicks, selections, the default handling of the window buttons, modal
// loops and centring.
#include "skinned_window.h"

namespace duilib_test {
namespace {

// mininfo and maxinfo feed the WM_GETMINMAXINFO test. red and green share the colour group, with
// red selected at first. off is disabled, and restorebtn stays hidden until the window is
// maximised.
const wchar_t kButtons[] = LR"(<Window mininfo="300,200" maxinfo="900,800">
  <HorizontalLayout>
    <Button name="go" width="20" />
    <Button name="off" width="20" enabled="false" />
    <Option name="toggle" width="20" />
    <Option name="red" group="colour" width="20" selected="true" />
    <Option name="green" group="colour" width="20" />
    <Button name="closebtn" width="20" />
    <Button name="minbtn" width="20" />
    <Button name="maxbtn" width="20" />
    <Button name="restorebtn" width="20" visible="false" />
    <Control />
  </HorizontalLayout>
</Window>)";

using Kinds = std::vector<std::pair<std::wstring, std::wstring>>;

// wParam is dropped, so each case compares only type and sender pairs.
Kinds KindsOf(const std::vector<Notification>& notifications) {
  Kinds out;
  for (const Notification& n : notifications) out.emplace_back(n.type, n.sender);
  return out;
}

TEST_F(DuiLibTest, ClicksAndSelectionsNotifyTheWindow) {
  struct Case {
    const char* name;
    std::function<bool(HWND)> act;
    bool acted;
    Kinds expected;
  };
  // The cases share one window and depend on their order. The first click on green selects it, so
  // the second click sends only click. toggle, switched on earlier, is then deselected, and green
  // is deselected silently so that the driver's select of green can change it again.
  const Case cases[] = {
      {"button", [](HWND w) { return DuiLib::testing::Click(w, L"go"); }, true, {{L"click", L"go"}}},
      {"disabled button", [](HWND w) { return DuiLib::testing::Click(w, L"off"); }, false, {}},
      {"missing control", [](HWND w) { return DuiLib::testing::Click(w, L"nothing"); }, false, {}},
      {"option without group toggles",
       [](HWND w) { return DuiLib::testing::Click(w, L"toggle"); },
       true,
       {{L"click", L"toggle"}, {L"selectchanged", L"toggle"}}},
      {"option of a group deselects the others, which say nothing",
       [](HWND w) { return DuiLib::testing::Click(w, L"green"); },
       true,
       {{L"click", L"green"}, {L"selectchanged", L"green"}}},
      {"selected option of a group stays selected",
       [](HWND w) { return DuiLib::testing::Click(w, L"green"); },
       true,
       {{L"click", L"green"}}},
      {"selection changed by the driver",
       [](HWND w) { return DuiLib::testing::Select(w, L"toggle", false); },
       true,
       {{L"selectchanged", L"toggle"}}},
      {"option of a group deselected directly says nothing",
       [](HWND w) { return DuiLib::testing::Select(w, L"green", false); },
       true,
       {}},
      {"option of a group selected by the driver",
       [](HWND w) { return DuiLib::testing::Select(w, L"green", true); },
       true,
       {{L"selectchanged", L"green"}}},
      {"selection of a button", [](HWND w) { return DuiLib::testing::Select(w, L"go", true); }, false, {}},
  };
  auto window = Open(kButtons);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so a case's expectation sees only what its own action caused.
    window->notifications.clear();
    EXPECT_EQ(c.act(window->GetHWND()), c.acted);
    EXPECT_EQ(KindsOf(window->notifications), c.expected);
  }
  // After the last case, green holds the group because the driver selected it last, and red stays
  // deselected.
  EXPECT_FALSE(static_cast<COptionUI*>(window->Find(L"red"))->IsSelected());
  EXPECT_TRUE(static_cast<COptionUI*>(window->Find(L"green"))->IsSelected());
}

TEST_F(DuiLibTest, SelectingWithoutTriggerSendsNothing) {
  auto window = Open(kButtons);
  auto* green = static_cast<COptionUI*>(window->Find(L"green"));
  // With false as the second argument, green is selected and red is deselected, yet no
  // notification reaches the window.
  green->Selected(true, false);
  EXPECT_TRUE(window->notifications.empty());
  EXPECT_FALSE(static_cast<COptionUI*>(window->Find(L"red"))->IsSelected());
}

struct Declining {
  bool Handle(void*) { return false; }
};

TEST_F(DuiLibTest, AnEventHandlerThatDeclinesStopsTheControl) {
  auto window = Open(kButtons);
  Declining declining;
  // The click still counts as done for the driver, but the declining handler keeps any
  // notification from reaching the window.
  window->Find(L"go")->OnEvent += MakeDelegate(&declining, &Declining::Handle);
  EXPECT_TRUE(DuiLib::testing::Click(window->GetHWND(), L"go"));
  EXPECT_TRUE(window->notifications.empty());
}

TEST_F(DuiLibTest, TheWindowButtonsWorkByDefault) {
  auto window = Open(kButtons);
  const HWND hwnd = window->GetHWND();
  // maxbtn maximises the window and swaps which of maxbtn and restorebtn is visible; restorebtn
  // swaps them back.
  ASSERT_TRUE(DuiLib::testing::Click(hwnd, L"maxbtn"));
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_FALSE(window->Find(L"maxbtn")->IsVisible());
  EXPECT_TRUE(window->Find(L"restorebtn")->IsVisible());
  ASSERT_TRUE(DuiLib::testing::Click(hwnd, L"restorebtn"));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_TRUE(window->Find(L"maxbtn")->IsVisible());
  EXPECT_FALSE(window->Find(L"restorebtn")->IsVisible());
  ASSERT_TRUE(DuiLib::testing::Click(hwnd, L"minbtn"));
  EXPECT_TRUE(IsIconic(hwnd));
  // closebtn only posts WM_CLOSE, so the window lasts until the queue is pumped. After that,
  // OnFinalMessage has run once and the handle is cleared, so the deleter finds nothing to
  // destroy.
  ASSERT_TRUE(DuiLib::testing::Click(hwnd, L"closebtn"));
  EXPECT_TRUE(IsWindow(hwnd)) << "Close posts WM_CLOSE";
  win32::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window->final_calls, 1);
  EXPECT_EQ(window->GetHWND(), nullptr);
}

TEST_F(DuiLibTest, SysCommandCloseGoesThroughOnClose) {
  auto window = Open(kButtons);
  window->keep_open = true;
  // SC_CLOSE with 0x2 or'd into its low bits is still taken as a close. keep_open makes OnClose
  // hide the window instead of destroying it.
  window->SendMessage(WM_SYSCOMMAND, SC_CLOSE | 0x2, 0);
  EXPECT_TRUE(IsWindow(window->GetHWND()));
  EXPECT_FALSE(IsWindowVisible(window->GetHWND()));
  window->keep_open = false;
  window->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(window->GetHWND(), nullptr);
}

TEST_F(DuiLibTest, TheSkinsSizeLimitsAnswerWmGetMinMaxInfo) {
  auto window = Open(kButtons);
  MINMAXINFO info = {};
  window->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The skin's mininfo 300,200 and maxinfo 900,800 come back as the minimum and maximum track
  // sizes.
  EXPECT_EQ(info.ptMinTrackSize.x, 300);
  EXPECT_EQ(info.ptMinTrackSize.y, 200);
  EXPECT_EQ(info.ptMaxTrackSize.x, 900);
  EXPECT_EQ(info.ptMaxTrackSize.y, 800);
}

// Deletes itself once the base has finished the window, so tests create it with new and never
// delete it.
class Dialog : public SkinnedWindow {
 public:
  Dialog() : SkinnedWindow(kButtons) {}
  void OnFinalMessage(HWND hWnd) override {
    SkinnedWindow::OnFinalMessage(hWnd);
    delete this;
  }
};

TEST_F(DuiLibTest, AModalLoopRunsUntilTheWindowIsGoneAndReturnsTheCloseCode) {
  auto owner = Open(kButtons);
  auto* dialog = new Dialog;
  const HWND hwnd = dialog->Create(owner->GetHWND(), L"Dialog", WS_POPUP, 0);
  ASSERT_NE(hwnd, nullptr);
  bool owner_disabled_meanwhile = false;
  // The answer runs while the modal loop is running. It sees the dialog visible and the owner
  // disabled, then closes the dialog with IDCANCEL as the WM_CLOSE wParam.
  DuiLib::testing::AnswerNextModal([&](HWND modal) {
    EXPECT_EQ(modal, hwnd);
    EXPECT_TRUE(IsWindowVisible(modal));
    owner_disabled_meanwhile = !IsWindowEnabled(owner->GetHWND());
    PostMessageW(modal, WM_CLOSE, IDCANCEL, 0);
  });
  // The IDCANCEL carried in WM_CLOSE's wParam becomes ShowModal's result.
  EXPECT_EQ(dialog->ShowModal(), static_cast<UINT>(IDCANCEL));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(owner_disabled_meanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner->GetHWND()));
  // No answer is left queued once the modal loop has used the one it was given.
  EXPECT_EQ(DuiLib::testing::PendingModalAnswers(), 0u);
}

TEST_F(DuiLibTest, AQuitDuringAModalLoopEndsItAndIsPostedAgain) {
  auto* dialog = new Dialog;
  ASSERT_NE(dialog->Create(nullptr, L"Dialog", WS_POPUP, 0), nullptr);
  const HWND hwnd = dialog->GetHWND();
  // The quit ends the loop with 0 and leaves the window alive. It is posted again, so the later
  // pump still finds code 3.
  DuiLib::testing::AnswerNextModal([](HWND) { PostQuitMessage(3); });
  EXPECT_EQ(dialog->ShowModal(), 0u);
  EXPECT_TRUE(IsWindow(hwnd));
  int code = 0;
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(win32::testing::TakeQuit(&code));
  EXPECT_EQ(code, 3);
  // The window outlived the loop, so it is destroyed here, and OnFinalMessage then deletes the
  // dialog.
  DestroyWindow(hwnd);
}

TEST_F(DuiLibTest, CentringUsesTheVisibleOwnerElseTheWorkArea) {
  // A single 1000 by 800 monitor whose work area is 760 high.
  win32::testing::SetMonitors({{{0, 0, 1000, 800}, {0, 0, 1000, 760}}});
  auto owner = Open(kButtons, 400, 300);
  MoveWindow(owner->GetHWND(), 100, 100, 400, 300, FALSE);
  WindowPtr dialog(new SkinnedWindow(kButtons));
  dialog->Create(owner->GetHWND(), L"Dialog", WS_POPUP, 0, 0, 0, 200, 100);
  dialog->CenterWindow();
  RECT rc;
  GetWindowRect(dialog->GetHWND(), &rc);
  // Owner at 100,100, 400 by 300, has its centre at 300,250; the 200 by 100 dialog therefore
  // starts at 200,200.
  EXPECT_EQ(rc, Rect(200, 200, 400, 300));
  ShowWindow(owner->GetHWND(), SW_HIDE);
  dialog->CenterWindow();
  GetWindowRect(dialog->GetHWND(), &rc);
  // With the owner hidden, the work area's centre at 500,380 is used instead, which gives 400,330.
  EXPECT_EQ(rc, Rect(400, 330, 600, 430));
  MoveWindow(owner->GetHWND(), 0, 0, 900, 300, FALSE);
  ShowWindow(owner->GetHWND(), SW_SHOW);
  MoveWindow(dialog->GetHWND(), 0, 0, 1200, 100, FALSE);
  dialog->CenterWindow();
  GetWindowRect(dialog->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 0) << "a window wider than the work area starts at its left edge";
}

}  // namespace
}  // namespace duilib_test
