// The web WeChat pages' bridge, through a real ClientAppRenderer.
#include "renderer/wechat_renderer.h"

#include "DeploymentSettings.h"
#include "bridge_fixture.h"

namespace {

using bridge_test::BridgeTest;

const char kUnit[] = "renderer\\wechat_renderer.cpp";

class WechatRendererTest : public BridgeTest {
 public:
  void SetUp() override {
    BridgeTest::SetUp();
    wechat_ = OpenPage(std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
  }

  int wechat_ = 0;
};

struct RegisterCase {
  const char* name;
  std::function<CefV8ValueList(WechatRendererTest&)> arguments;
  std::string result;
  const char* registered;  // the message that then reaches the function, or null
};

// registerKsFunc takes a named function or a name and a function; an empty
// name and every other form register nothing and the page gets undefined.
TEST_F(WechatRendererTest, RegistrationTakesANamedFunctionOrANameAndAFunction) {
  using T = WechatRendererTest;
  const auto str = [](const char* s) { return CefV8Value::CreateString(s); };
  const RegisterCase cases[] = {
      {"named function", [&](T& t) { return CefV8ValueList{t.PageFunction("WxRobotSendMsg")}; },
       "'registerKsFunc:WxRobotSendMsg success'", "wechat:on:WxRobotSendMsg"},
      {"anonymous function", [&](T& t) { return CefV8ValueList{t.PageFunction("")}; }, "undefined", nullptr},
      {"name and function", [&](T& t) { return CefV8ValueList{str("alias"), t.PageFunction("named")}; },
       "'registerKsFunc:alias success'", "wechat:on:alias"},
      {"empty name and function", [&](T& t) { return CefV8ValueList{str(""), t.PageFunction("e")}; }, "undefined",
       "wechat:on:"},
      {"function and name", [&](T& t) { return CefV8ValueList{t.PageFunction("f"), str("x")}; }, "undefined",
       "wechat:on:f"},
      {"name only", [&](T&) { return CefV8ValueList{str("x")}; }, "undefined", nullptr},
      {"nothing", [&](T&) { return CefV8ValueList{}; }, "undefined", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    EXPECT_EQ(c.result, Call(wechat_, "registerKsFunc", [&] { return c.arguments(*this); }));
    if (!c.registered) continue;
    EXPECT_EQ(c.result != "undefined", Dispatch(wechat_, c.registered));
    EXPECT_EQ(c.result != "undefined" ? 1u : 0u, calls_.size());
  }
  EXPECT_EQ((std::vector<std::string>{"wechat renderer : OnContextCreated",
                                      "wechat renderer register func: WxRobotSendMsg, broswerId:" + std::to_string(wechat_),
                                      "wechat renderer call func: WxRobotSendMsg, param: [] success.",
                                      "wechat renderer register func: alias, broswerId:" + std::to_string(wechat_),
                                      "wechat renderer call func: alias, param: [] success."}),
            Records(google::GLOG_INFO, kUnit));
}

// rendereRecvFunc takes one text (the group-message store's commands); the
// scheduler's tick is taken even when the page registered nothing.
TEST_F(WechatRendererTest, TaskCommandsAndTicks) {
  for (const auto& arguments : std::vector<cef::testing::PageArguments>{
           [] { return CefV8ValueList{}; },
           [] { return CefV8ValueList{CefV8Value::CreateInt(1)}; }})
    EXPECT_EQ("undefined", Call(wechat_, "rendereRecvFunc", arguments));
  EXPECT_TRUE(Dispatch(wechat_, "wechat:on:WxTickTock"));
  EXPECT_FALSE(Dispatch(wechat_, "client:on:WxTickTock"));
  EXPECT_FALSE(Dispatch(wechat_, "wechat:onWxTickTock"));
}

struct DispatchCase {
  const char* message;
  bool handled;
  std::vector<std::string> calls;
};

// Which message reaches which page function; a throwing one stays
// registered and gives ERROR records.
TEST_F(WechatRendererTest, MessagesReachRegisteredFunctions) {
  Call(wechat_, "registerKsFunc", [&] { return CefV8ValueList{PageFunction("WxRobotSendMsg")}; });
  Call(wechat_, "registerKsFunc", [&] {
    return CefV8ValueList{CefV8Value::CreateString("WxRobotSendMsg"), PageFunction("later")};
  });
  Call(wechat_, "registerKsFunc", [&] { return CefV8ValueList{PageFunction("thrower", "no chat")}; });
  const DispatchCase cases[] = {
      {"wechat:on:WxRobotSendMsg", true, {"WxRobotSendMsg('hi',3)"}},
      {"wechat:on:thrower", false, {"thrower('hi',3)"}},
      {"wechat:on:thrower", false, {"thrower('hi',3)"}},
      {"wechat:on", false, {}},
      {"wechat:on:", false, {}},
      {"wechat:on:unknown", false, {}},
      {"client:on:WxRobotSendMsg", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    calls_.clear();
    EXPECT_EQ(c.handled, Dispatch(wechat_, c.message, R"(["hi",3])"));
    EXPECT_EQ(c.calls, calls_);
  }
  EXPECT_EQ((std::vector<std::string>{"wechat renderer call func: thrower, param: [\"hi\",3] failed.",
                                      "Uncaught Error: no chat",
                                      "wechat renderer call func: thrower, param: [\"hi\",3] failed.",
                                      "Uncaught Error: no chat"}),
            Records(google::GLOG_ERROR, kUnit));
}

// A released context takes its registrations along.
TEST_F(WechatRendererTest, ReleasedContextEndsItsRegistrations) {
  Call(wechat_, "registerKsFunc", [&] { return CefV8ValueList{PageFunction("WxRobotSendMsg")}; });
  cef::testing::ReleaseContext(wechat_);
  cef::testing::PumpUntilIdle();
  EXPECT_FALSE(Dispatch(wechat_, "wechat:on:WxRobotSendMsg"));
  EXPECT_EQ("wechat renderer release func: WxRobotSendMsg, broswerId:" + std::to_string(wechat_),
            Records(google::GLOG_INFO, kUnit).back());
}

}  // namespace
