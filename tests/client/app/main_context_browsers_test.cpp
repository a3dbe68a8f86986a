// The application context with the real browser manager and windows on the
// CEF stand-in: the screenshot hot key's paste and the main frame's back and
// forward buttons.
#include "app/HostWindow.h"
#include "browser/WechatBrowserWindow.h"
#include "browser/zel_browser_window.h"
#include "cef/testing/cef_driver.h"
#include "support/shell_fixture.h"

namespace shell_test {
namespace {

class MainContextBrowsersTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    context = Start();
    ASSERT_TRUE(CreateHostChild());
    manager = context->m_pBrowserManager;
    ASSERT_NE(manager, nullptr);
  }

  void TearDown() override {
    // The windows go before CEF does, as in the program.
    CMainContext::DeleteInstance();
    cef::testing::ResetCef();
    ShellTest::TearDown();
  }

  // The workbench with its browser at its first page.
  int StartWorkbench() {
    EXPECT_EQ(manager->CreateWorkbench(), 1);
    cef::testing::PumpUntilIdle();
    return BrowserId(manager->GetWorkbenchWindow());
  }
  // A new WeChat window with its browser, in the carrier.
  CWechatBrowserWindow* StartWechat() {
    EXPECT_EQ(manager->CreateCarrierWindow(g_hHostWindow), 1);
    CWechatBrowserWindow* window = manager->CreateWechatWindow();
    cef::testing::PumpUntilIdle();
    return window;
  }
  // Closes every browser window and puts a new manager in place.
  void RenewManager() {
    manager->LogoutAllWechats(0);
    if (CZELBrowserWindow* workbench = manager->GetWorkbenchWindow())
      PostMessageW(workbench->GetHostWindow(), WM_CLOSE, 0, 0);
    cef::testing::PumpUntilIdle();
    delete manager;
    manager = context->m_pBrowserManager = new CBrowserManager(context->m_pDispatcher);
  }
  static int BrowserId(CBrowserWindow* window) {
    return window && window->GetBrowser() ? window->GetBrowser()->GetIdentifier() : 0;
  }
  // The page at the main frame of that browser.
  static std::string PageOf(int browser) {
    return cef::testing::BrowserSide(browser)->GetMainFrame()->GetURL().ToString();
  }
  // The page itself goes to url, and its load ends.
  static void Visit(int browser, const std::string& url) {
    cef::testing::Navigate(browser, url);
    cef::testing::PumpUntilIdle();
    cef::testing::EndLoad(browser);
    cef::testing::PumpUntilIdle();
  }
  bool PressHotKey() {
    const bool pressed = win32::testing::PressHotKey(MOD_WIN | MOD_SHIFT, 'A');
    win32::testing::PumpUntilIdle();
    cef::testing::PumpUntilIdle();
    return pressed;
  }

  CMainContext* context = nullptr;
  CBrowserManager* manager = nullptr;
  cef::testing::ScopedCef cef;
};

// The capture always runs; its paste goes to the program's own front page
// only: the active WeChat page while the carrier shows, else the workbench.
TEST_F(MainContextBrowsersTest, TheHotKeyPastesIntoTheFrontPageOnlyWhenTheFrameIsInFront) {
  enum Target { kNone, kWechat, kWorkbench };
  struct Case {
    const char* name;
    bool captured;
    bool frame_in_front;
    bool carrier_visible;
    bool active_wechat;
    bool workbench;
    Target pasted;
  };
  const Case cases[] = {
      {"in front, carrier shows the active WeChat", true, true, true, true, true, kWechat},
      {"in front, carrier shows no active WeChat", true, true, true, false, true, kNone},
      {"in front, carrier hidden, an active WeChat", true, true, false, true, true, kWorkbench},
      {"in front, carrier hidden, no active WeChat", true, true, false, false, true, kWorkbench},
      {"behind, carrier shows the active WeChat", true, false, true, true, true, kNone},
      {"behind, carrier shows no active WeChat", true, false, true, false, true, kNone},
      {"behind, carrier hidden, an active WeChat", true, false, false, true, true, kNone},
      {"behind, carrier hidden, no active WeChat", true, false, false, false, true, kNone},
      {"in front, carrier hidden, no workbench", true, true, false, true, false, kNone},
      {"capture cancelled", false, true, true, true, true, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewManager();
    prscrn::testing::ResetPrScrn();
    prscrn::testing::SetCaptureResult(c.captured);
    const int workbench = c.workbench ? StartWorkbench() : 0;
    CWechatBrowserWindow* wechat_window = StartWechat();
    const int wechat = BrowserId(wechat_window);
    ASSERT_EQ(workbench != 0, c.workbench);
    ASSERT_NE(wechat, 0);
    if (c.active_wechat) manager->SwitchWechat(wechat_window->GetUin(), wechat_window->GetNick());
    ASSERT_EQ(manager->GetActiveWechat() != nullptr, c.active_wechat);
    ShowWindow(manager->GetWechatCarrier(), c.carrier_visible ? SW_SHOW : SW_HIDE);
    ASSERT_EQ(manager->IsWechatCarrierVisible(), c.carrier_visible);
    SetForegroundWindow(c.frame_in_front ? FrameWindow() : DispatcherWindow());

    ASSERT_TRUE(PressHotKey());
    EXPECT_EQ(prscrn::testing::Calls().size(), 1u) << "the capture runs whatever is in front";
    EXPECT_EQ(cef::testing::Pastes(wechat), c.pasted == kWechat ? 1 : 0);
    if (workbench) {
      EXPECT_EQ(cef::testing::Pastes(workbench), c.pasted == kWorkbench ? 1 : 0);
    }
  }
}

// The buttons are enabled by the workbench's own history and move it.
TEST_F(MainContextBrowsersTest, BackAndForwardMoveTheWorkbenchHistory) {
  const int workbench = StartWorkbench();
  ASSERT_NE(workbench, 0);
  const std::string first = PageOf(workbench);
  const std::string second = "https://workbench.example/second";
  cef::testing::EndLoad(workbench);
  Visit(workbench, second);
  const HWND frame = FrameWindow();

  struct Step {
    const wchar_t* button;
    std::string page;
    bool back_enabled;
    bool forward_enabled;
  };
  const Step steps[] = {{L"backbtn", first, false, true}, {L"forwardbtn", second, true, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(step.button)));
    ASSERT_TRUE(DuiLib::testing::Click(frame, step.button));
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(PageOf(workbench), step.page);
    cef::testing::EndLoad(workbench);
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(Frame()->FindControl(L"backbtn")->IsEnabled(), step.back_enabled);
    EXPECT_EQ(Frame()->FindControl(L"forwardbtn")->IsEnabled(), step.forward_enabled);
  }
}

// Back and forward belong to the workbench alone: without it, or before its
// browser exists, no browser moves.
TEST_F(MainContextBrowsersTest, BackAndForwardWithoutTheWorkbenchOrItsBrowserMoveNothing) {
  // A WeChat page in the middle of its history, free to go either way.
  const int wechat = BrowserId(StartWechat());
  ASSERT_NE(wechat, 0);
  cef::testing::EndLoad(wechat);
  Visit(wechat, "https://wechat.example/second");
  Visit(wechat, "https://wechat.example/third");
  cef::testing::BrowserSide(wechat)->GoBack();
  cef::testing::PumpUntilIdle();
  cef::testing::EndLoad(wechat);
  cef::testing::PumpUntilIdle();
  const std::string middle = "https://wechat.example/second";
  ASSERT_EQ(PageOf(wechat), middle);

  for (bool with_window : {false, true}) {
    SCOPED_TRACE(with_window ? "a workbench without its browser" : "no workbench");
    if (with_window) {
      ASSERT_EQ(manager->CreateWorkbench(), 1);
      ASSERT_EQ(manager->GetWorkbenchWindow()->GetBrowser(), nullptr) << "the browser comes later";
    }
    context->OnGoBack();
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(PageOf(wechat), middle);
    context->OnGoForward();
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(PageOf(wechat), middle);
  }
  const int workbench = BrowserId(manager->GetWorkbenchWindow());
  ASSERT_NE(workbench, 0);
  EXPECT_FALSE(cef::testing::BrowserSide(workbench)->CanGoForward());
}

}  // namespace
}  // namespace shell_test
