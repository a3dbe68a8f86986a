// A click is WM_LBUTTONDOWN and WM_LBUTTONUP through the window's
// HandleMessage; the paint manager hands them to the control under the point.
#include "skinned_window.h"

namespace duilib_test {
namespace {

// Records the left-button messages that reach HandleMessage.
class MouseWindow : public SkinnedWindow {
 public:
  using SkinnedWindow::SkinnedWindow;
  // Records only left-button messages, then forwards every message so the paint manager still
  // dispatches it to controls.
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONUP) seen.push_back(uMsg);
    return SkinnedWindow::HandleMessage(uMsg, wParam, lParam);
  }
  std::vector<UINT> seen;
};

// Columns run 0–100 for "left", 100–200 for "middle" and 200 onward for the vertical layout. In
// the layout, "top" spans y 0–50 and the disabled "off" spans 50–100, so (250, 150) lies below
// both.
const wchar_t kSkin[] = LR"(<Window><HorizontalLayout>
    <Button name="left" width="100" /><Label name="middle" width="100" />
    <VerticalLayout><Button name="top" height="50" /><Button name="off" height="50" enabled="false" /></VerticalLayout>
    </HorizontalLayout></Window>)";

class MouseTest : public DuiLibTest {
 protected:
  void SetUp() override {
    // A fresh visible window per test, so notifications and pressed state never carry over.
    window.reset(new MouseWindow(kSkin));
    window->Create(nullptr, L"Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 300, 200);
    hwnd = window->GetHWND();
  }
  // Formats each notification as "type sender", e.g. "click left".
  std::vector<std::wstring> Clicks() const {
    std::vector<std::wstring> names;
    for (const Notification& n : window->notifications) names.push_back(n.type + L" " + n.sender);
    return names;
  }
  std::unique_ptr<MouseWindow, WindowDeleter> window;
  HWND hwnd = nullptr;
};

TEST_F(MouseTest, AClickGoesThroughTheWindowToTheControlUnderThePoint) {
  struct Case {
    const char* name;
    POINT at;
    std::vector<std::wstring> clicks;
  };
  const Case cases[] = {
      {"button", {50, 100}, {L"click left"}},
      {"label", {150, 100}, {}},
      {"nested button", {250, 20}, {L"click top"}},
      {"disabled button", {250, 70}, {}},
      {"outside every control", {250, 150}, {}},
      {"outside the window", {400, 100}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->notifications.clear();
    window->seen.clear();
    DuiLib::testing::ClickAt(hwnd, c.at);
    // Both messages reach HandleMessage in every case, including disabled targets and points
    // outside the window. Only the resulting click differs.
    EXPECT_EQ(window->seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(Clicks(), c.clicks);
  }
  // The label is found under its point even though it raises no click.
  EXPECT_EQ(window->Manager().FindControl(POINT{150, 100}), window->Find(L"middle"));
}

// The press captures its control. A click needs press and release on the same control, and a stray
// release clicks nothing.
TEST_F(MouseTest, TheReleaseGoesToThePressedControlWhichClicksOnlyWhenStillUnderIt) {
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 100));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
  EXPECT_TRUE(Clicks().empty()) << "released off the button";
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 100));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(50, 100));
  EXPECT_TRUE(Clicks().empty()) << "pressed on the label";
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(50, 100));
  EXPECT_TRUE(Clicks().empty()) << "a release without a press";
}

// Posted clicks stay queued until pumped, then notify in posting order.
TEST_F(MouseTest, PostedClicksAreHandledWhenTheQueueIsPumped) {
  ASSERT_TRUE(DuiLib::testing::PostClickAt(hwnd, POINT{50, 100}));
  ASSERT_TRUE(DuiLib::testing::PostClickAt(hwnd, POINT{50, 100}));
  EXPECT_TRUE(Clicks().empty());
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(Clicks(), (std::vector<std::wstring>{L"click left", L"click left"}));
}

TEST_F(MouseTest, AControlRemovedBetweenPressAndReleaseGetsNothing) {
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 100));
  // Removes "left" from the root's container between press and release, so the release has no live
  // control to click.
  auto* layout = static_cast<CContainerUI*>(window->Manager().GetRoot()->GetInterface(L"Container"));
  ASSERT_TRUE(layout->Remove(window->Find(L"left")));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(50, 100));
  EXPECT_TRUE(Clicks().empty());
}

}  // namespace
}  // namespace duilib_test
