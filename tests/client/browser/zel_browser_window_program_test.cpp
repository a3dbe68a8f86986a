// The workbench window in the program: made by the real browser manager
// inside the real application context, its page talking to both.
#include <memory>
#include <string>
#include <vector>

#include "../renderer/bridge_fixture.h"
#include "app/HostWindow.h"
#include "browser/zel_browser_window.h"
#include "cef/testing/cef_driver.h"
#include "renderer/client_app_renderer.h"
#include "services/ServiceUrls.h"
#include "support/shell_fixture.h"

namespace shell_test {
namespace {

// Builds the whole shell, with the real context and its real browser manager, and checks the
// workbench that manager makes, from page query to context state and back to page functions.
class WorkbenchProgramTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    render_app_ = new common::ClientAppRenderer();
    // The render application is set before Start, so browsers made during and after startup run
    // it.
    cef::testing::SetRenderProcessApp(render_app_.get());
    context_ = Start();
    RegisterHostWindowClass(GetModuleHandleW(nullptr));
    // The manager's workbench is parented to g_hHostWindow, so the host child window must exist
    // before CreateWorkbench.
    ASSERT_EQ(1, CreateHostChildWindow(GetModuleHandleW(nullptr), FrameWindow()));
    ASSERT_EQ(1, context_->m_pBrowserManager->CreateWorkbench());
    cef::testing::PumpUntilIdle();
  }
  // The shell is torn down before g_hHostWindow is cleared, so windows destroyed during shutdown
  // still see their parent handle.
  void TearDown() override {
    ShellTest::TearDown();
    g_hHostWindow = nullptr;
  }

  // The page registers a function under `name` that logs what it receives.
  void RegisterPageFunction(int browser, const std::string& name) {
    // The page function captures a pointer to the member, so its calls land in page_calls_ for the
    // rest of the test.
    std::vector<std::string>* calls = &page_calls_;
    // Calls the page's registerKsFunc with the name and a native function. That function logs
    // "name(arg,...)" using Describe and returns nothing to the page.
    auto registered = cef::testing::CallPageFunction(browser, "registerKsFunc", [calls, name] {
      return CefV8ValueList{CefV8Value::CreateString(name),
                            cef::testing::CreatePageFunction(name, [calls, name](const CefV8ValueList& arguments) {
                              std::string text;
                              for (size_t i = 0; i < arguments.size(); ++i)
                                text += (i ? "," : "") + bridge_test::Describe(arguments[i]);
                              calls->push_back(name + "(" + text + ")");
                              return nullptr;
                            })};
    });
    cef::testing::PumpUntilIdle();
    // ran is false when the page had no registerKsFunc to call, for example when no script context
    // exists.
    ASSERT_TRUE(registered->ran) << name;
  }

  // The page's query, answered.
  std::vector<std::string> Query(int browser, const std::string& request) {
    // Uses the driver's default persistence and frame; answers collects every reply, such as
    // "success baseInfo success.".
    cef::testing::PageQuery query = cef::testing::QueryFromPage(browser, request);
    cef::testing::PumpUntilIdle();
    return *query.answers;
  }

  cef::testing::ScopedCef cef_;
  CefRefPtr<common::ClientAppRenderer> render_app_;
  CMainContext* context_ = nullptr;
  std::vector<std::string> page_calls_;
};

TEST_F(WorkbenchProgramTest, TheManagersWorkbenchCarriesThePageProtocol) {
  // The cast checks that the manager built a CZELBrowserWindow and not some other browser window.
  auto* workbench = dynamic_cast<CZELBrowserWindow*>(context_->m_pBrowserManager->GetWorkbench());
  ASSERT_NE(nullptr, workbench);
  ASSERT_TRUE(workbench->GetBrowser());
  EXPECT_EQ(g_hHostWindow, GetParent(workbench->GetHostWindow()));
  const int browser = workbench->GetBrowser()->GetIdentifier();
  EXPECT_EQ(CefString(GetWorkbenchUrl()), workbench->GetBrowser()->GetMainFrame()->GetURL());
  // The page needs a script context before its queries and registrations below can run.
  cef::testing::CreateContext(browser);
  cef::testing::PumpUntilIdle();

  // The page's login reaches the context.
  LoginInfo login;
  // No login info exists until the page sends baseInfo.
  EXPECT_FALSE(context_->GetLoginInfo(&login));
  EXPECT_EQ((std::vector<std::string>{"success baseInfo success."}),
            Query(browser, R"({"type":"baseInfo","values":{"ticket":"T-1","unit_id":3,"uid":5}})"));
  ASSERT_TRUE(context_->GetLoginInfo(&login));
  EXPECT_EQ(5, login.uid);
  EXPECT_EQ(3, login.unit_id);
  EXPECT_EQ(CefString("T-1"), login.ticket);

  // The page's pattern becomes the reply mode.
  EXPECT_EQ(1, context_->m_replyMode);
  Query(browser, R"({"type":"changePattern","values":{"online_state":3}})");
  EXPECT_EQ(0, context_->m_replyMode);
  Query(browser, R"({"type":"changePattern","values":{"online_state":1,"bot_shutup":1}})");
  EXPECT_EQ(1, context_->m_replyMode);

  for (const char* name : {"baseInfo", "logined", "updateWechats", "setMute"}) RegisterPageFunction(browser, name);
  // The expected list text is built from the manager's own JSON, so the test holds whatever
  // accounts exist.
  const std::string list = "updateWechats('" + context_->m_pBrowserManager->BuildWechatListJson().ToString() + "')";

  // Each load end of the page: its login asked for, then the list and the mute state.
  cef::testing::EndLoad(browser, 200);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"baseInfo()", list, "setMute('{\"IsMute\":false}')"}), page_calls_);

  // A WeChat login: the account, then the list.
  page_calls_.clear();
  // The login arrives as one JSON argument with its keys in the order face_url, nick, uin, and the
  // list is sent again after it.
  context_->OnWechatLogined("wx_1", "Nick", "https://face.example/1.png");
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(2u, page_calls_.size());
  EXPECT_EQ("logined('{\"face_url\":\"https://face.example/1.png\",\"nick\":\"Nick\",\"uin\":\"wx_1\"}')",
            page_calls_[0]);
  EXPECT_EQ(list, page_calls_[1]);
}

}  // namespace
}  // namespace shell_test
