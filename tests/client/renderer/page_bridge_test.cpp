// Which frames the two page bridges recognise, through a real
// ClientAppRenderer.
#include "renderer/page_bridge.h"

#include <algorithm>

#include "DeploymentSettings.h"
#include "bridge_fixture.h"
#include "services/ServiceUrls.h"

namespace {

using bridge_test::BridgeTest;

struct FrameCase {
  const char* name;
  std::string url;
  bool sub_frame;
  std::string functions;  // page functions on the window besides the router's
  int context_messages;   // "OnContextCreated" sent to the browser process
};

std::string Host(const std::string& origin) { return origin.substr(origin.find("://") + 3); }

class PageBridgeTest : public BridgeTest {
 protected:
  bool HasWindowFunction(int browser, int64 frame, const char* name) {
    CefRefPtr<CefFrame> f = frame ? cef::testing::RenderSide(browser)->GetFrame(frame)
                                  : cef::testing::RenderSide(browser)->GetMainFrame();
    CefRefPtr<CefV8Context> context = f->GetV8Context();
    return context && context->GetGlobal()->HasValue(name) && context->GetGlobal()->GetValue(name)->IsFunction();
  }
};

// Main frames count when their address begins with the page kind's origin;
// sub-frames and addresses that merely carry an origin never count.
TEST_F(PageBridgeTest, MainFramesAreRecognisedByTheStartOfTheirAddress) {
  const std::string base = GetServiceBaseUrl();
  const std::string wx1 = WECHAT_ORIGIN_1;
  const std::string wx2 = WECHAT_ORIGIN_2;
  const FrameCase cases[] = {
      {"workbench main frame", base + "passport/#/user/login?vvv=1", false, "registerKsFunc cefQuery", 0},
      {"workbench sub-frame", base + "frame", true, "cefQuery", 0},
      {"workbench in a parameter", "https://elsewhere.example/?next=" + base, false, "cefQuery", 0},
      {"workbench host, other scheme", "https://" + Host(base), false, "cefQuery", 0},
      {"workbench scheme, other host", "http://other.example/", false, "cefQuery", 0},
      {"first WeChat origin", wx1 + "?lang=zh_CN", false, "registerKsFunc rendereRecvFunc cefQuery", 1},
      {"second WeChat origin", wx2 + "?&lang=zh_CN", false, "registerKsFunc rendereRecvFunc cefQuery", 1},
      {"WeChat sub-frame", wx1 + "frame", true, "cefQuery", 0},
      {"WeChat in a parameter", "https://elsewhere.example/?r=" + wx1, false, "cefQuery", 0},
      {"WeChat host, other scheme", "http://" + Host(wx1), false, "cefQuery", 0},
      {"other host", "https://other.example/", false, "cefQuery", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int browser = cef::testing::CreateBrowser(render_, c.sub_frame ? "https://outer.example/" : c.url);
    const int64 frame = c.sub_frame ? cef::testing::CreateFrame(browser, c.url) : 0;
    cef::testing::CreateContext(browser, frame);
    cef::testing::PumpUntilIdle();
    std::string functions;
    for (const char* name : {"registerKsFunc", "rendereRecvFunc", "cefQuery"})
      if (HasWindowFunction(browser, frame, name)) functions += std::string(functions.empty() ? "" : " ") + name;
    EXPECT_EQ(c.functions, functions);
    EXPECT_EQ(c.context_messages, SentToBrowser("OnContextCreated", browser));
    // Every context's frame is written to the debugger output.
    const auto debug = debug_.Texts();
    EXPECT_NE(std::find(debug.begin(), debug.end(), c.url + ", IsMain:" + (c.sub_frame ? "0" : "1") + "\n"),
              debug.end());
  }
}

// Each recognised page's new context is announced once, with its records.
TEST_F(PageBridgeTest, RecognisedPagesAnnounceEachNewContext) {
  const int wechat = OpenPage(std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
  const int workbench = OpenPage(GetServiceBaseUrl());
  const int64 sub = cef::testing::CreateFrame(wechat, std::string(WECHAT_ORIGIN_1) + "frame");
  cef::testing::CreateContext(wechat, sub);
  cef::testing::CreateContext(wechat);  // reload
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(2, SentToBrowser("OnContextCreated", wechat));
  EXPECT_EQ(0, SentToBrowser("OnContextCreated", workbench));
  EXPECT_EQ(2u, Records(google::GLOG_INFO, "renderer\\wechat_renderer.cpp").size());
  EXPECT_EQ(std::vector<std::string>{"client renderer: OnContextCreated"},
            Records(google::GLOG_INFO, "renderer\\client_renderer.cpp"));
  const auto debug = debug_.Texts();
  EXPECT_EQ(2, std::count(debug.begin(), debug.end(), "wechat renderer: OnContextCreated \r\n"));
  EXPECT_EQ(1, std::count(debug.begin(), debug.end(), "client renderer: OnContextCreated \r\n"));
}

// Secrets in a frame's address do not reach the debugger output.
TEST_F(PageBridgeTest, FrameAddressesInTheDebuggerOutputHideTickets) {
  OpenPage(GetServiceBaseUrl() + "?ticket=T0PSECRET&uid=1");
  bool seen = false;
  for (const auto& text : debug_.Texts()) {
    EXPECT_EQ(std::string::npos, text.find("T0PSECRET")) << text;
    seen = seen || text == GetServiceBaseUrl() + "?ticket=***&uid=1, IsMain:1\n";
  }
  EXPECT_TRUE(seen);
}

}  // namespace
