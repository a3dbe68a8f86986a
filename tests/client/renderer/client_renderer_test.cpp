// The workbench page's bridge, through a real ClientAppRenderer.
#include "renderer/client_renderer.h"

#include "bridge_fixture.h"
#include "services/ServiceUrls.h"

namespace {

using bridge_test::BridgeTest;

// Log records are filtered by this source-file name, so each test compares only the client
// renderer's own records.
const char kUnit[] = "renderer\\client_renderer.cpp";

// Each test starts with one page opened at the service's login route; every call and dispatch
// below goes to that browser.
class ClientRendererTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    workbench_ = OpenPage(GetServiceBaseUrl() + "passport/#/user/login");
  }

  // The browser id from OpenPage, passed to Call, Register and Dispatch and expected after
  // "broswerId:" in the records.
  int workbench_ = 0;
};

struct RegisterCase {
  const char* name;
  // A builder rather than a ready list, so the values are made only when Call runs it.
  std::function<CefV8ValueList(ClientRendererTest&)> arguments;
  std::string result;
};

// registerKsFunc(name, fn) registers and answers; any other form is not
// handled, which the page sees as undefined, and stores nothing.
TEST_F(ClientRendererTest, RegistrationAnswersAndStoresOnlyNameAndFunction) {
  using T = ClientRendererTest;
  const auto str = [](const char* s) { return CefV8Value::CreateString(s); };
  // Only the first two rows register anything. The empty name is accepted and leaves nothing
  // between the colon and the space in the answer.
  const RegisterCase cases[] = {
      {"name and function", [&](T& t) { return CefV8ValueList{str("logined"), t.PageFunction("A")}; },
       "'registerKsFunc:logined success'"},
      {"empty name", [&](T& t) { return CefV8ValueList{str(""), t.PageFunction("E")}; }, "'registerKsFunc: success'"},
      {"name only", [&](T&) { return CefV8ValueList{str("x1")}; }, "undefined"},
      {"function first", [&](T& t) { return CefV8ValueList{t.PageFunction("F"), str("x2")}; }, "undefined"},
      {"three arguments", [&](T& t) { return CefV8ValueList{str("x3"), t.PageFunction("G"), str("")}; }, "undefined"},
      {"number name", [&](T& t) { return CefV8ValueList{CefV8Value::CreateInt(4), t.PageFunction("H")}; },
       "undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The builder is wrapped in a lambda so that Call decides when the arguments are created.
    EXPECT_EQ(c.result, Call(workbench_, "registerKsFunc", [&] { return c.arguments(*this); }));
  }
  // Exactly three records: the context creation from SetUp, then the two accepted registrations in
  // order. The refused forms leave no record.
  EXPECT_EQ((std::vector<std::string>{"client renderer: OnContextCreated",
                                      "client renderer register func: logined, broswerId:" + std::to_string(workbench_),
                                      "client renderer register func: , broswerId:" + std::to_string(workbench_)}),
            Records(google::GLOG_INFO, kUnit));
  // None of the refused names answers a message. The number 4 is checked as the text it would have
  // become, and "x3" is checked because its first two arguments were a valid pair.
  for (const char* unregistered : {"client:on:x1", "client:on:x2", "client:on:x3", "client:on:4"})
    EXPECT_FALSE(Dispatch(workbench_, unregistered)) << unregistered;
  // No page function ran, not even A and E, which were registered but never dispatched.
  EXPECT_TRUE(calls_.empty());
}

struct DispatchCase {
  const char* message;
  bool handled;
  std::vector<std::string> calls;
};

// Which message reaches which page function.
TEST_F(ClientRendererTest, MessagesReachTheFunctionRegisteredFirstUnderTheirName) {
  EXPECT_EQ("'registerKsFunc:logined success'", Register(workbench_, "logined", "first"));
  // A second registration under the same name still answers success. The table below shows that
  // messages still reach "first".
  EXPECT_EQ("'registerKsFunc:logined success'", Register(workbench_, "logined", "second"));
  // The empty name is registered, so "client:on:" with nothing after it finds a function.
  Register(workbench_, "", "empty");
  // A message is handled only with the exact, case-sensitive prefix "client:on:" followed by a
  // whole registered name. "logined:more" is not such a name.
  const DispatchCase cases[] = {
      {"client:on:logined", true, {"first('x')"}},
      {"client:on", false, {}},
      {"client:onlogined", false, {}},
      {"client:on:", true, {"empty('x')"}},
      {"client:on:unknown", false, {}},
      {"client:on:logined:more", false, {}},
      {"wechat:on:logined", false, {}},
      {"Client:on:logined", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Cleared for each row so that every row's calls are checked on their own.
    calls_.clear();
    // The JSON list ["x"] reaches the function as a single string argument, shown as 'x'.
    EXPECT_EQ(c.handled, Dispatch(workbench_, c.message, "[\"x\"]"));
    EXPECT_EQ(c.calls, calls_);
  }
  // The debugger output gets a "call js" line even for the unhandled "client:onlogined", and a
  // success line naming the function that ran.
  const auto debug = debug_.Texts();
  EXPECT_NE(std::find(debug.begin(), debug.end(), "call js :client:onlogined\r\n"), debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "call js success: logined \r\n"), debug.end());
}

// A page function that throws gives ERROR records and stays registered; one
// that returns nothing counts as a success.
TEST_F(ClientRendererTest, AThrowingFunctionFailsAndIsTriedAgain) {
  Register(workbench_, "boom", "thrower", "it broke");
  Register(workbench_, "quiet", "quiet");
  // Each failing call writes two ERROR records: the call with its parameters, then the exception's
  // text.
  EXPECT_FALSE(Dispatch(workbench_, "client:on:boom", "[1]"));
  // The thrower is reached again, so a failed call does not remove its registration.
  EXPECT_FALSE(Dispatch(workbench_, "client:on:boom", "[2]"));
  EXPECT_TRUE(Dispatch(workbench_, "client:on:quiet"));
  EXPECT_EQ((std::vector<std::string>{"thrower(1)", "thrower(2)", "quiet()"}), calls_);
  EXPECT_EQ((std::vector<std::string>{"client renderer call func boom, param: [1] fail.", "Uncaught Error: it broke",
                                      "client renderer call func boom, param: [2] fail.", "Uncaught Error: it broke"}),
            Records(google::GLOG_ERROR, kUnit));
  const auto info = Records(google::GLOG_INFO, kUnit);
  // A dispatch without argument text is recorded with the parameter "[]".
  EXPECT_EQ("client renderer call func: quiet, param: [] success.", info.back());
}

// Lists and dictionaries arrive as arrays and objects at any depth; the
// arguments in the record hide a ticket.
TEST_F(ClientRendererTest, NestedArgumentsArriveAsObjectsAndArrays) {
  Register(workbench_, "data", "data");
  // The arguments mix nested objects and lists, a bool, a null and a double to cover every value
  // kind at depth.
  EXPECT_TRUE(Dispatch(workbench_, "client:on:data",
                       R"([{"a":{"b":[[1,"x"],{"c":true}]},"ticket":"T0PSECRET"},[],null,2.5])"));
  // Strings are shown in single quotes, and the double 2.5 is shown as 2.500000.
  EXPECT_EQ(std::vector<std::string>{"data({a:{b:[[1,'x'],{c:true}]},ticket:'T0PSECRET'},[],null,2.500000)"}, calls_);
  // The last INFO record is this call's success record; its arguments are JSON with the ticket's
  // value masked.
  const std::string record = Records(google::GLOG_INFO, kUnit).back();
  EXPECT_EQ(std::string::npos, record.find("T0PSECRET")) << record;
  EXPECT_NE(std::string::npos, record.find("\"ticket\":\"***\"")) << record;
}

// A reload ends the old page's registrations with its context; the new page
// registers its own.
TEST_F(ClientRendererTest, AReloadedPageRegistersAnew) {
  Register(workbench_, "logined", "old");
  Register(workbench_, "other", "old other");
  // A new context on the same browser stands for a reload, and both registrations are released
  // with the old context.
  cef::testing::CreateContext(workbench_);  // the old context goes first
  cef::testing::PumpUntilIdle();
  // Between the reload and a new registration, the old name no longer answers.
  EXPECT_FALSE(Dispatch(workbench_, "client:on:logined", "[]"));
  const std::string id = std::to_string(workbench_);
  const auto info = Records(google::GLOG_INFO, kUnit);
  EXPECT_NE(std::find(info.begin(), info.end(), "client renderer release func: logined, broswerId:" + id), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "client renderer release func: other, broswerId:" + id), info.end());
  // Registering the name again succeeds; only the new function runs, never the old one.
  EXPECT_EQ("'registerKsFunc:logined success'", Register(workbench_, "logined", "new"));
  EXPECT_TRUE(Dispatch(workbench_, "client:on:logined", "[]"));
  EXPECT_EQ(std::vector<std::string>{"new()"}, calls_);
}

// Browsers of one render process share the registry but reach only their
// own page's functions.
TEST_F(ClientRendererTest, TwoBrowsersReachOnlyTheirOwnFunctions) {
  // A second browser in the same render process, whose registrations are kept apart from the
  // workbench page's.
  const int other = OpenPage(GetServiceBaseUrl());
  Register(workbench_, "logined", "first page");
  Register(other, "logined", "second page");
  Register(other, "only", "second only");
  EXPECT_TRUE(Dispatch(other, "client:on:logined"));
  EXPECT_TRUE(Dispatch(workbench_, "client:on:logined"));
  EXPECT_FALSE(Dispatch(workbench_, "client:on:only"));
  // Calls come in dispatch order, and "second only" never ran for the workbench page.
  EXPECT_EQ((std::vector<std::string>{"second page()", "first page()"}), calls_);
  // Destroying the other browser leaves the workbench page's function reachable.
  cef::testing::DestroyBrowser(other);
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(Dispatch(workbench_, "client:on:logined"));
}

// The browser process's message reaches the page function after pumping.
TEST_F(ClientRendererTest, MessageFromTheBrowserProcessReachesThePage) {
  Register(workbench_, "logined", "logined");
  // The argument is a JSON string, so the page function receives the text {"uid":7} unchanged.
  CefRefPtr<CefProcessMessage> message = Message("client:on:logined", R"(["{\"uid\":7}"])");
  ASSERT_TRUE(cef::testing::BrowserSide(workbench_)->SendProcessMessage(PID_RENDERER, message));
  // Delivery is asynchronous: nothing runs until the message loop is pumped.
  EXPECT_TRUE(calls_.empty());
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(std::vector<std::string>{"logined('{\"uid\":7}')"}, calls_);
}

}  // namespace
