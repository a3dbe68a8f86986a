// The web-WeChat page protocol: the page script's own request texts (its
// contract fixtures) sent through "cefQuery" of a web-WeChat page and both
// halves of the message router to the query handler.
#include "browser/wechat_msg_handler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dlls/testing/prscrn_driver.h"
#include "include/cef_parser.h"
#include "wechat_page_fixture.h"

namespace {

using wechat_test::ContractTexts;
using Strings = std::vector<std::string>;

// Tests the page query handler by sending request texts from a page's "cefQuery" through the
// browser and render halves of the message router. The fixture starts the program's render process
// and opens one page per test. Query sends a text and returns the answers, which the tests compare
// with the calls and texts recorded by the shared delegate_ and with the handler's log records.
// Request texts come from contract fixtures read by ContractTexts, and the script's persistent
// flag comes from query_flags.json, which SetUp reads first. kRefused is the answer every refused
// query must get: "failure", code -1, then the message.
const char kRefused[] = "failure -1 The query has been canceled";
// Prefix of the record the handler writes for each query it accepts to read; Logged counts these
// records.
const char kLogPrefix[] = "wechat msg handler get: ";

// For example, "WxNoticeCount" gives "success WxNoticeCount success.".
std::string Succeeded(const std::string& type) { return "success " + type + " success."; }

// Null when the text does not parse as JSON.
CefRefPtr<CefDictionaryValue> Parsed(const std::string& text) {
  CefRefPtr<CefValue> value = CefParseJSON(text, JSON_PARSER_RFC);
  return value ? value->GetDictionary() : nullptr;
}

// The text parses to a value equal to `expected`.
::testing::AssertionResult SameValue(const CefString& text, CefRefPtr<CefValue> expected) {
  // The strict RFC mode means the delegate's text must be plain JSON to pass.
  CefRefPtr<CefValue> parsed = CefParseJSON(text, JSON_PARSER_RFC);
  if (!parsed) return ::testing::AssertionFailure() << "not JSON: " << text.ToString();
  // IsEqual compares values, so a different member order or different escapes still count as
  // equal.
  if (!parsed->IsEqual(expected))
    return ::testing::AssertionFailure() << text.ToString() << " differs from "
                                         << CefWriteJSON(expected, JSON_WRITER_DEFAULT).ToString();
  return ::testing::AssertionSuccess();
}

class WechatMsgHandlerTest : public wechat_test::WechatPageTest {
 protected:
  void SetUp() override {
    const auto flags = ReadFlags();
    // An ASSERT in SetUp ends the test before it runs when the flag is missing.
    ASSERT_TRUE(flags.has_value()) << "query_flags.json records the flag";
    persistent_ = *flags;
    render_ = StartProgramRenderProcess();
    // The page is opened in the program's render process, which installs the query function
    // itself.
    browser_ = OpenPage(render_, Origin1() + "?lang=zh_CN");
  }
  void TearDown() override {
    // Clears the capture result a screenshot test may have set, before the base fixture tears
    // down.
    prscrn::testing::ResetPrScrn();
    WechatPageTest::TearDown();
  }

  // A missing file reads as empty text, which does not parse, so a missing file, bad JSON and a
  // non-boolean "persistent" all give nullopt.
  static std::optional<bool> ReadFlags() {
    std::ifstream in(std::string(ZEL_SCRIPT_CONTRACT_DIR) + "/query_flags.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CefRefPtr<CefDictionaryValue> flags = Parsed(text);
    if (!flags || flags->GetType("persistent") != VTYPE_BOOL) return std::nullopt;
    return flags->GetBool("persistent");
  }

  size_t Logged() const { return logs_.Find(google::GLOG_INFO, kLogPrefix).size(); }

  // Kept so that a test can open more pages in the same render process.
  int render_ = 0;
  int browser_ = 0;
};

// The page script sends non-persistent queries, which the router drops once they are answered.
TEST_F(WechatMsgHandlerTest, TheScriptSendsItsQueriesNonPersistent) { EXPECT_FALSE(persistent_); }

// Every channel-1 text of the page script reaches the window as the
// protocol says, with the fixture's values.
TEST_F(WechatMsgHandlerTest, EveryContractQueryReachesTheDelegateWithItsValues) {
  std::map<std::string, std::string> queries = ContractTexts("page_queries.json");
  // The assistant names get a prefix so that they cannot overwrite page queries that have the same
  // name.
  for (const auto& [name, text] : ContractTexts("assistant_queries.json")) queries["assistant " + name] = text;
  // Guards against a fixture that is missing or nearly empty, which would let the loop pass
  // without checking anything.
  ASSERT_GT(queries.size(), 20u);
  std::set<std::string> types;
  for (const auto& [name, request] : queries) {
    SCOPED_TRACE(name);
    CefRefPtr<CefDictionaryValue> query = Parsed(request);
    ASSERT_TRUE(query);
    const std::string type = query->GetString("type").ToString();
    types.insert(type);
    // The screenshot depends on a capture, so it has its own test.
    if (type == "WxScreenshot") continue;  // below
    CefRefPtr<CefValue> values = query->GetValue("values");
    CefRefPtr<CefDictionaryValue> dict = values->GetDictionary();
    const auto text = [&](const char* key) { return dict->GetString(key).ToString(); };
    delegate_.calls.clear();
    delegate_.texts.clear();

    const Strings answers = Query(browser_, request);

    Strings calls;
    bool json_text = false;
    if (type == "Wxlogin") {
      // For example, uin "1", nick "n" and headImg "h" on browser 3 give "login 3 1|n|h".
      calls = {"login " + std::to_string(browser_) + " " + text("uin") + "|" + text("nick") + "|" + text("headImg")};
    } else if (type == "WxloginOut") {
      calls = {"logout " + text("uin")};
    } else if (type == "WxSwitchContacts") {
      calls = {"switch"};
      // These commands hand the delegate a JSON text of the values, compared by value below.
      json_text = true;
    } else if (type == "WxGotMsg") {
      calls = {"messages"};
      json_text = true;
    } else if (type == "WxDownload") {
      calls = {"download " + text("url")};
    } else if (type == "WxJumpError") {
      // The two booleans become two digits: contact true and position false give "jump error 10".
      calls = {std::string("jump error ") + (dict->GetBool("contact") ? "1" : "0") +
               (dict->GetBool("position") ? "1" : "0")};
    } else if (type == "WxGroupMsgLog") {
      calls = {"group log " + text("uin") + " " + std::to_string(dict->GetInt("time")) + " " +
               std::to_string(dict->GetInt("userNum"))};
    } else if (type != "WxNoticeCount") {
      ADD_FAILURE() << "a command the protocol does not know: " << type;
      continue;
    }
    EXPECT_EQ(calls, delegate_.calls);
    // WxJumpError reaches the delegate but is still answered with the refusal.
    EXPECT_EQ(Strings{type == "WxJumpError" ? std::string(kRefused) : Succeeded(type)}, answers);
    if (json_text) {
      ASSERT_EQ(1u, delegate_.texts.size());
      EXPECT_TRUE(SameValue(delegate_.texts[0], values));
    }
  }
  // All nine commands must appear in the fixtures, so a fixture that drops one fails here.
  EXPECT_EQ((std::set<std::string>{"WxDownload", "WxGotMsg", "WxGroupMsgLog", "WxJumpError", "WxNoticeCount",
                                   "WxScreenshot", "WxSwitchContacts", "Wxlogin", "WxloginOut"}),
            types);
}

// The delegate's texts are written anew from the parsed values: another
// member order and escapes, the same values, whatever the characters.
TEST_F(WechatMsgHandlerTest, TextsForTheDelegateAreWrittenAnewWithEqualValues) {
  // The value both requests must decode to, holding quotes, a backslash, markup and multi-byte
  // characters.
  const std::string nick = "A<b> \"q\" \\ \xE2\x80\x85 @\xE5\xB0\x8F\xE7\x8E\x8B \xF0\x9F\x98\x8A";  // U+2005, U+1F60A
  const Strings requests = {
      "{\"type\":\"WxSwitchContacts\",\"values\": {\"UserName\":\"@a\", \"NickName\":\"A<b> \\\"q\\\" \\\\ \\u2005 "
      "@\xE5\xB0\x8F\xE7\x8E\x8B \\uD83D\\uDE0A\",\"Sex\":1}}",
      "{\"values\":[{\"MsgContent\":\"" "A<b> \\\"q\\\" \\\\ \xE2\x80\x85 @\xE5\xB0\x8F\xE7\x8E\x8B \xF0\x9F\x98\x8A"
      "\",\"CreateTime\":1714960700,\"ReceivedTime\":1714960818000}],\"type\":\"WxGotMsg\"}",
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    delegate_.texts.clear();
    EXPECT_EQ(1u, Query(browser_, request).size());
    ASSERT_EQ(1u, delegate_.texts.size());
    CefRefPtr<CefDictionaryValue> query = Parsed(request);
    CefRefPtr<CefValue> values = query->GetValue("values");
    EXPECT_TRUE(SameValue(delegate_.texts[0], values));
    const std::string written = delegate_.texts[0].ToString();
    // The written text is not a substring of the request, so it was serialized again rather than
    // cut out of the request.
    EXPECT_EQ(std::string::npos, request.find(written)) << "not copied from the request";
    // The surrogate pair is written out as the raw four UTF-8 bytes.
    EXPECT_NE(std::string::npos, written.find("\xF0\x9F\x98\x8A")) << written;
    // WxGotMsg carries a list whose first message holds MsgContent; the contact is a single object
    // holding NickName.
    CefRefPtr<CefValue> first = values->GetType() == VTYPE_LIST ? values->GetList()->GetValue(0) : values;
    const std::string key = values->GetType() == VTYPE_LIST ? "MsgContent" : "NickName";
    EXPECT_EQ(nick, first->GetDictionary()->GetString(key).ToString());
  }
}

// The screen capture is pasted and answered only when one was taken;
// otherwise the query stays open without an answer.
TEST_F(WechatMsgHandlerTest, AScreenshotIsPastedAndAnsweredOnlyWhenCaptured) {
  const std::string request = ContractTexts("page_queries.json").at("WxScreenshot");
  // Sent with the script's own flag while no capture has been made.
  cef::testing::PageQuery cancelled = cef::testing::QueryFromPage(browser_, request, persistent_);
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(cancelled.answers->empty());
  EXPECT_EQ(0, cef::testing::Pastes(browser_));
  // The browser half still holds the unanswered query: exactly one open.
  EXPECT_EQ(1, handler_->router()->GetPendingCount(nullptr, nullptr));

  // The next capture now succeeds, so the query is answered and the capture is pasted.
  prscrn::testing::SetCaptureResult(true);
  EXPECT_EQ(Strings{Succeeded("WxScreenshot")}, Query(browser_, request));
  EXPECT_EQ(1, cef::testing::Pastes(browser_));
  EXPECT_EQ(1, prscrn::testing::CapturesOnClipboard());
  // A screenshot makes no call on the delegate.
  EXPECT_TRUE(delegate_.calls.empty());
}

// Texts the script hands to its render process are no queries.
TEST_F(WechatMsgHandlerTest, RenderProcessCommandsSentAsQueriesAreRefused) {
  std::map<std::string, std::string> commands = ContractTexts("render_commands.json");
  // On a duplicate name, the group task replaces the render command.
  for (const auto& [name, text] : ContractTexts("group_tasks.json")) commands[name] = text;
  ASSERT_GE(commands.size(), 5u);
  for (const auto& [name, request] : commands) {
    SCOPED_TRACE(name);
    // Each text is refused outright, even one that parses.
    EXPECT_EQ(Strings{kRefused}, Query(browser_, request));
  }
  EXPECT_TRUE(delegate_.calls.empty());
}

TEST_F(WechatMsgHandlerTest, EdgeCasesAndBadInput) {
  struct Case {
    const char* name;
    std::string request;
    std::string answer;  // empty: refused
    Strings calls;
    // Only texts that parse to an object with a string "type" are logged; the last seven cases
    // fail that test and leave no record.
    bool logged;
  };
  // 100,000 unclosed brackets, which must be refused without a record.
  const std::string deep(100000, '[');
  // The types are strict: a numeric uin, a count of 2.5, 3.0 or 2147483648 (one past the 32-bit
  // maximum), a text time or a number for a boolean is refused, while a count of -3 is answered.
  // Command names are matched with their letter case.
  const Case cases[] = {
      {"login without headImg", R"({"type":"Wxlogin","values":{"uin":"1","nick":"n"}})", "", {}, true},
      {"login with a numeric uin", R"({"type":"Wxlogin","values":{"uin":1,"nick":"n","headImg":"h"}})", "", {}, true},
      {"count with a fraction", R"({"type":"WxNoticeCount","values":{"count":2.5}})", "", {}, true},
      {"count written as a double", R"({"type":"WxNoticeCount","values":{"count":3.0}})", "", {}, true},
      {"count past 32 bits", R"({"type":"WxNoticeCount","values":{"count":2147483648}})", "", {}, true},
      {"count", R"({"type":"WxNoticeCount","values":{"count":-3}})", "WxNoticeCount", {}, true},
      {"messages as an object", R"({"type":"WxGotMsg","values":{}})", "", {}, true},
      {"no messages", R"({"type":"WxGotMsg","values":[]})", "WxGotMsg", {"messages"}, true},
      {"screenshot with an object", R"({"type":"WxScreenshot","values":{}})", "", {}, true},
      {"screenshot with an array", R"({"type":"WxScreenshot","values":[]})", "", {}, true},
      {"jump error", R"({"type":"WxJumpError","values":{"contact":true,"position":false}})", "", {"jump error 10"},
       true},
      {"jump error with a number", R"({"type":"WxJumpError","values":{"contact":1,"position":false}})", "", {}, true},
      {"empty contact", R"({"type":"WxSwitchContacts","values":{}})", "WxSwitchContacts", {"switch"}, true},
      {"group log with a text time",
       R"({"type":"WxGroupMsgLog","values":{"uin":"1","time":"1714960800","userNum":3}})", "", {}, true},
      {"other letter case", R"({"type":"wxlogin","values":{"uin":"1","nick":"n","headImg":"h"}})", "", {}, true},
      {"unknown command", R"({"type":"WxFoo","values":{}})", "", {}, true},
      {"object command with an array", R"({"type":"WxNoticeCount","values":[1]})", "", {}, true},
      {"values a text", R"({"type":"WxloginOut","values":"1"})", "", {}, true},
      {"values null", R"({"type":"WxloginOut","values":null})", "", {}, true},
      {"array root", R"([{"type":"WxNoticeCount","values":{"count":1}}])", "", {}, false},
      {"number root", "12", "", {}, false},
      {"not JSON", "WxNoticeCount", "", {}, false},
      {"trailing comma", R"({"type":"WxNoticeCount","values":{"count":1},})", "", {}, false},
      {"numeric type", R"({"type":7,"values":{"count":1}})", "", {}, false},
      {"no type", R"({"values":{"count":1}})", "", {}, false},
      {"100,000 nested arrays", deep, "", {}, false},
      {"nested arrays as values", R"({"type":"WxGotMsg","values":)" + deep + "}", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_.calls.clear();
    const size_t logged = Logged();
    EXPECT_EQ(c.answer.empty() ? Strings{kRefused} : Strings{Succeeded(c.answer)}, Query(browser_, c.request));
    EXPECT_EQ(c.calls, delegate_.calls);
    // At most one record is written per query.
    EXPECT_EQ(logged + (c.logged ? 1 : 0), Logged());
  }
  EXPECT_EQ(0, cef::testing::Pastes(browser_));
}

TEST_F(WechatMsgHandlerTest, TheRecordHoldsTheRequestWithTicketsMasked) {
  Query(browser_, R"({"type":"WxDownload","values":{"url":"https://u:pw@h.example/x?ticket=T1CK3T&a=1"}})");
  const auto records = logs_.Find(google::GLOG_INFO, kLogPrefix);
  ASSERT_EQ(1u, records.size());
  // The user info "u:pw@" becomes "***@", the ticket value becomes "***", and every other part of
  // the request is kept as sent.
  EXPECT_EQ(std::string(kLogPrefix) + R"({"type":"WxDownload","values":{"url":"https://***@h.example/x?ticket=***&a=1"}})",
            records[0].message);
  EXPECT_EQ("browser\\wechat_msg_handler.cpp", records[0].file);
}

// Only the web-WeChat page itself, in its main frame, is heard.
TEST_F(WechatMsgHandlerTest, OnlyWechatMainFramesAreHeard) {
  // The address from "//" onwards, so "http:" followed by it is the same host over another scheme.
  const std::string host = Origin1().substr(Origin1().find("//"));
  struct Case {
    const char* name;
    std::string main_url;
    std::string sub_url;  // query from a sub-frame at this address
    // Whether the query is answered, passed to the delegate and logged.
    bool taken;
  };
  // The login page is heard here, although it receives no injected script.
  const Case cases[] = {
      {"first origin", Origin1() + "?lang=zh_CN", "", true},
      {"second origin", Origin2() + "cgi-bin/x", "", true},
      {"login page", Origin2() + "?&lang=zh_CN", "", true},
      {"sub-frame on an origin", Origin1() + "?lang=zh_CN", Origin1() + "frame", false},
      {"origin in a parameter", "https://other.example/?r=" + Origin1(), "", false},
      {"the host over another scheme", "http:" + host, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens its page in the fixture's render process.
    const int browser = OpenPage(render_, c.main_url);
    int64 frame = 0;
    if (!c.sub_url.empty()) {
      frame = cef::testing::CreateFrame(browser, c.sub_url);
      // The sub-frame needs its own script context before a query can be sent from it; frame stays
      // 0 in cases without a sub-frame.
      cef::testing::CreateContext(browser, frame);
      cef::testing::PumpUntilIdle();
    }
    delegate_.calls.clear();
    const size_t logged = Logged();
    const Strings answers = Query(browser, R"({"type":"WxloginOut","values":{"uin":"9"}})", frame);
    EXPECT_EQ(c.taken ? Strings{Succeeded("WxloginOut")} : Strings{kRefused}, answers);
    EXPECT_EQ(c.taken ? Strings{"logout 9"} : Strings{}, delegate_.calls);
    // A refused query leaves no record.
    EXPECT_EQ(logged + (c.taken ? 1 : 0), Logged());
    cef::testing::DestroyBrowser(browser);
    cef::testing::PumpUntilIdle();
  }
}

// A render application that runs the router's render side alone, so that
// a test can read its open queries.
class RouterRenderApp : public CefApp, public CefRenderProcessHandler {
 public:
  // Returning itself makes the render process call the three methods below.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    // Forwarding context creation lets the router install its query function in each new page
    // context.
    router_->OnContextCreated(browser, frame, context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    router_->OnContextReleased(browser, frame, context);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    return router_->OnProcessMessageReceived(browser, source, message);
  }
  // Lets a test read the render half's open queries.
  CefRefPtr<CefMessageRouterRendererSide> router() { return router_; }

 private:
  // The default configuration uses the default function name, cefQuery, which is the name the page
  // calls.
  CefRefPtr<CefMessageRouterRendererSide> router_ = CefMessageRouterRendererSide::Create(CefMessageRouterConfig());
  IMPLEMENT_REFCOUNTING(RouterRenderApp);
};

// Answered queries, sent with the flag the script uses, leave nothing open
// in either half of the router; persistent ones would all stay.
TEST_F(WechatMsgHandlerTest, AThousandAnsweredQueriesLeaveNothingOpen) {
  // Runs once with the script's flag and once with the persistent flag for comparison.
  for (const bool persistent : {persistent_, true}) {
    SCOPED_TRACE(persistent ? "persistent" : "as the script sends them");
    // A separate application, so that the test can reach the render half of the router.
    CefRefPtr<RouterRenderApp> app = new RouterRenderApp();
    const int browser = OpenPage(cef::testing::StartRenderProcess(app.get()), Origin1() + "?lang=zh_CN");
    std::vector<cef::testing::PageQuery> queries;
    // All 1000 queries, with counts 0 to 999, are sent before a single pump.
    for (int i = 0; i < 1000; ++i)
      queries.push_back(cef::testing::QueryFromPage(
          browser, R"({"type":"WxNoticeCount","values":{"count":)" + std::to_string(i) + "}}", persistent));
    cef::testing::PumpUntilIdle();
    // Each query gets exactly one success answer.
    for (const auto& query : queries) ASSERT_EQ(Strings{Succeeded("WxNoticeCount")}, *query.answers);
    // Persistent queries stay open after their answer, so 1000 remain in each half; non-persistent
    // ones leave 0.
    const int expected = persistent ? 1000 : 0;
    // Null browser and handler count open queries over every browser and handler.
    EXPECT_EQ(expected, handler_->router()->GetPendingCount(nullptr, nullptr));
    // -1 shows that the render-side count was never read.
    int render_pending = -1;
    cef::testing::RunInRenderProcess(cef::testing::RenderProcessOf(browser), [&] {
      render_pending = app->router()->GetPendingCount(cef::testing::RenderSide(browser), nullptr);
    });
    // The lambda runs in the render process, so the loop must be pumped before render_pending
    // holds the count.
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(expected, render_pending);
    cef::testing::DestroyBrowser(browser);
    cef::testing::PumpUntilIdle();
  }
}

}  // namespace
