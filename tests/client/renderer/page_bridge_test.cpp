// Which frames the two page bridges recognise, through a real
// ClientAppRenderer.
#include "renderer/page_bridge.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "DeploymentSettings.h"
#include "base/HeldSecrets.h"
#include "base/LogMask.h"
#include "bridge_fixture.h"
#include "services/ServiceUrls.h"
#include "support/workbench_origins.h"

namespace {

using bridge_test::BridgeTest;

struct FrameCase {
  std::string name;
  std::string url;
  std::string parent;     // the main frame's address for a sub-frame at url, else empty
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

// Main frames count when their address is at the page kind's origin;
// sub-frames and addresses that merely carry an origin never count.
TEST_F(PageBridgeTest, MainFramesAreRecognisedByTheirOrigin) {
  const std::string wx1 = WECHAT_ORIGIN_1;
  const std::string wx2 = WECHAT_ORIGIN_2;
  std::vector<FrameCase> cases;
  for (const client_test::WorkbenchOriginCase& c : client_test::WorkbenchOriginCases())
    cases.push_back({c.name, c.url, c.sub_frame ? GetServiceBaseUrl() : "",
                     c.taken ? "registerKsFunc cefQuery" : "cefQuery", 0});
  const FrameCase wechat_cases[] = {
      {"first WeChat origin", wx1 + "?lang=zh_CN", "", "registerKsFunc rendereRecvFunc cefQuery", 1},
      {"second WeChat origin", wx2 + "?&lang=zh_CN", "", "registerKsFunc rendereRecvFunc cefQuery", 1},
      {"WeChat sub-frame", wx1 + "frame", "https://outer.example/", "cefQuery", 0},
      {"WeChat in a parameter", "https://elsewhere.example/?r=" + wx1, "", "cefQuery", 0},
      {"WeChat host, other scheme", "http://" + Host(wx1), "", "cefQuery", 0},
      {"WeChat host as user information", "https://" + Host(wx1).substr(0, Host(wx1).size() - 1) + "@evil.test/", "",
       "cefQuery", 0},
      {"other host", "https://other.example/", "", "cefQuery", 0},
  };
  cases.insert(cases.end(), std::begin(wechat_cases), std::end(wechat_cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool sub_frame = !c.parent.empty();
    const int browser = cef::testing::CreateBrowser(render_, sub_frame ? c.parent : c.url);
    const int64 frame = sub_frame ? cef::testing::CreateFrame(browser, c.url) : 0;
    cef::testing::CreateContext(browser, frame);
    cef::testing::PumpUntilIdle();
    std::string functions;
    for (const char* name : {"registerKsFunc", "rendereRecvFunc", "cefQuery"})
      if (HasWindowFunction(browser, frame, name)) functions += std::string(functions.empty() ? "" : " ") + name;
    EXPECT_EQ(c.functions, functions);
    EXPECT_EQ(c.context_messages, SentToBrowser("OnContextCreated", browser));
    // Every context's frame is written to the debugger output, masked.
    const auto debug = debug_.Texts();
    EXPECT_NE(std::find(debug.begin(), debug.end(), MaskSecrets(c.url) + ", IsMain:" + (sub_frame ? "0" : "1") + "\n"),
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

// Every debugger output of the bridges passes the held secrets' mask.
TEST_F(PageBridgeTest, TheDebuggerOutputMasksHeldSecrets) {
  CHeldSecrets::Hold("DebugS3cretValue");
  page_bridge::DebugOutput("call js :client:on:DebugS3cretValue\r\n");
  const auto texts = debug_.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("call js :client:on:***\r\n", texts.back());
}

}  // namespace
