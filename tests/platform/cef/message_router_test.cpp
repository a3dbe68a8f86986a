/*
 * Drives CefMessageRouter's browser and render sides through the test driver: a page calls
 * cefQuery and cefQueryCancel, handlers registered on the browser-side router take or pass each
 * query, and the tests check what the page, the handlers and both sides' pending counts then show.
 * The fixture builds a browser with a main frame and one sub-frame, each with a script context.
 * One log is shared by every RecordingHandler and by the page's onSuccess and onFailure functions,
 * so the order of events across both processes shows up in a single vector. Page calls and routed
 * messages run when the driver is pumped, so tests pump before reading the log or the counts, and
 * TearDown removes every handler the fixture added.
 */
#include "include/wrapper/cef_message_router.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cef/testing/cef_driver.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "router_render_app.h"

namespace {

using Handler = CefMessageRouterBrowserSide::Handler;

using RenderApp = RouterRenderApp;

// The browser's client: hands messages to the browser-side router.
class Client : public CefClient {
 public:
  explicit Client(CefRefPtr<CefMessageRouterBrowserSide> router) : router_(router) {}
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // Messages the router claims end here. Any other message is recorded in left and reported as
    // unhandled, so a test can check that only non-router messages get past the router.
    if (router_->OnProcessMessageReceived(browser, source, message)) return true;
    left.push_back(message->GetName().ToString());
    return false;
  }

  std::vector<std::string> left;

 private:
  CefRefPtr<CefMessageRouterBrowserSide> router_;
  IMPLEMENT_REFCOUNTING(Client);
};

// Logs "<name> query <request>" and "<name> canceled" into a shared log and
// keeps what it was given.
class RecordingHandler : public Handler {
 public:
  RecordingHandler(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

  // Records the frame, browser, persistence and id of the latest query and keeps its callback for
  // the test to answer. The return value, takes, decides whether the router stops asking further
  // handlers.
  bool OnQuery(CefRefPtr<CefBrowser> browser,
               CefRefPtr<CefFrame> frame,
               int64 query_id,
               const CefString& request,
               bool persistent,
               CefRefPtr<Callback> callback) override {
    log_->push_back(name_ + " query " + request.ToString());
    last_frame_url = frame ? frame->GetURL().ToString() : "";
    last_frame_main = frame && frame->IsMain();
    last_browser = browser->GetIdentifier();
    last_persistent = persistent;
    last_query_id = query_id;
    // Each new query replaces the callback, so only the latest query can be answered through this
    // field.
    this->callback = callback;
    return takes;
  }
  void OnQueryCanceled(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int64 query_id) override {
    // The frame may be null, and is then logged as "-".
    log_->push_back(name_ + " canceled " + (frame ? frame->GetURL().ToString() : "-"));
    canceled_ids.push_back(query_id);
  }

  bool takes = false;
  CefRefPtr<Callback> callback;
  std::string last_frame_url;
  bool last_frame_main = false;
  int last_browser = 0;
  bool last_persistent = false;
  int64 last_query_id = 0;
  std::vector<int64> canceled_ids;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class MessageRouterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The router uses the default config; the RenderApp started in the render process holds the
    // render-side router.
    router_ = CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
    client_ = new Client(router_);
    app_ = new RenderApp();
    render_ = cef::testing::StartRenderProcess(app_.get());
    NewPage();
  }

  // A browser of the render process with a main frame and a sub-frame, both
  // with script contexts.
  void NewPage() {
    browser_ = cef::testing::CreateBrowser(render_, "https://main.example/", client_.get());
    // sub_ is the driver's id for the sub-frame, the one that frame arguments elsewhere take.
    sub_ = cef::testing::CreateFrame(browser_, "https://sub.example/frame");
    cef::testing::CreateContext(browser_);
    cef::testing::CreateContext(browser_, sub_);
    cef::testing::PumpUntilIdle();
  }

  void TearDown() override {
    // handlers_ owns the handlers while the router is given raw pointers to them, so they are
    // removed before the fixture destroys them.
    for (auto& handler : handlers_) router_->RemoveHandler(handler.get());
  }

  // first=true puts the handler at the front of the order. AddHandler returning false, as it does
  // for a handler already added, fails the expectation.
  RecordingHandler* AddHandler(const std::string& name, bool takes, bool first = false) {
    handlers_.push_back(std::make_unique<RecordingHandler>(name, &log_));
    handlers_.back()->takes = takes;
    EXPECT_TRUE(router_->AddHandler(handlers_.back().get(), first));
    return handlers_.back().get();
  }

  // The page calls cefQuery; its answers are logged as "page success <text>"
  // and "page failure <code> <text>".
  std::shared_ptr<cef::testing::PageCall> PageQuery(const std::string& request,
                                                    std::optional<bool> persistent = std::nullopt,
                                                    int64 frame = 0,
                                                    int browser = 0) {
    // The log pointer is copied into the page functions, so they write to the fixture's log
    // whenever the page calls them.
    std::vector<std::string>* log = &log_;
    return cef::testing::CallPageFunction(
        browser ? browser : browser_, "cefQuery",
        [=] {
          CefRefPtr<CefV8Value> query = CefV8Value::CreateObject(nullptr, nullptr);
          query->SetValue("request", CefV8Value::CreateString(request), V8_PROPERTY_ATTRIBUTE_NONE);
          // With no value, the "persistent" key is left out entirely rather than set to false.
          if (persistent) query->SetValue("persistent", CefV8Value::CreateBool(*persistent), V8_PROPERTY_ATTRIBUTE_NONE);
          query->SetValue("onSuccess", cef::testing::CreatePageFunction("onSuccess", [log](const CefV8ValueList& args) {
                            log->push_back("page success " + args[0]->GetStringValue().ToString());
                            return nullptr;
                          }),
                          V8_PROPERTY_ATTRIBUTE_NONE);
          query->SetValue("onFailure", cef::testing::CreatePageFunction("onFailure", [log](const CefV8ValueList& args) {
                            log->push_back("page failure " + std::to_string(args[0]->GetIntValue()) + " " +
                                           args[1]->GetStringValue().ToString());
                            return nullptr;
                          }),
                          V8_PROPERTY_ATTRIBUTE_NONE);
          // The returned list holds cefQuery's single argument; the call's result is the query id
          // the tests read with GetIntValue.
          return CefV8ValueList{query};
        },
        frame);
  }

  std::shared_ptr<cef::testing::PageCall> PageCancel(int id, int64 frame = 0) {
    return cef::testing::CallPageFunction(
        browser_, "cefQueryCancel", [id] { return CefV8ValueList{CefV8Value::CreateInt(id)}; }, frame);
  }

  // A null handler counts the queries of every handler for this browser.
  int BrowserPending(Handler* handler = nullptr) { return router_->GetPendingCount(BrowserSide(), handler); }
  // Frame 0 leaves the context null and counts the whole browser. A frame whose context is gone
  // counts as 0 without asking the router.
  int RenderPending(int64 frame = 0) {
    CefRefPtr<CefV8Context> context;
    if (frame) {
      context = cef::testing::RenderSide(browser_)->GetFrame(frame)->GetV8Context();
      if (!context) return 0;
    }
    return app_->router->GetPendingCount(cef::testing::RenderSide(browser_), context);
  }
  CefRefPtr<CefBrowser> BrowserSide() { return cef::testing::BrowserSide(browser_); }
  CefRefPtr<CefFrame> BrowserFrame(int64 frame = 0) {
    return frame ? BrowserSide()->GetFrame(frame) : BrowserSide()->GetMainFrame();
  }

  cef::testing::ScopedCef cef_;
  std::vector<std::string> log_;
  CefRefPtr<CefMessageRouterBrowserSide> router_;
  CefRefPtr<Client> client_;
  CefRefPtr<RenderApp> app_;
  std::vector<std::unique_ptr<RecordingHandler>> handlers_;
  int render_ = 0;
  int browser_ = 0;
  int64 sub_ = 0;
  // The id that cefQuery returned to the page in the lifecycle test, used by its page-cancel
  // cases.
  int page_id_ = 0;
};

struct OrderCase {
  const char* name;
  std::vector<std::pair<std::string, bool>> added;  // name, first
  std::vector<std::string> takers;
  std::vector<std::string> log;
};

// Handlers are asked in order (first=true puts one in front) until one takes
// the query; an untaken query fails with -1.
TEST_F(MessageRouterTest, HandlersAreAskedInOrderUntilOneTakesTheQuery) {
  // In "nobody takes it", B is added with first=true, so it is asked before A and C; all three
  // decline and the page hears -1. In "second in order takes it", A takes the query after B, so C
  // is never asked.
  const OrderCase cases[] = {
      {"no handler", {}, {}, {"page failure -1 The query has been canceled"}},
      {"nobody takes it",
       {{"A", false}, {"B", true}, {"C", false}},
       {},
       {"B query q", "A query q", "C query q", "page failure -1 The query has been canceled"}},
      {"second in order takes it", {{"A", false}, {"B", true}, {"C", false}}, {"A"}, {"B query q", "A query q"}},
      {"front one takes it", {{"A", false}, {"B", true}}, {"A", "B"}, {"B query q"}},
      {"last one takes it", {{"A", false}, {"B", false}}, {"B"}, {"A query q", "B query q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's handlers so each case starts with only its own.
    for (auto& handler : handlers_) router_->RemoveHandler(handler.get());
    handlers_.clear();
    log_.clear();
    for (const auto& [name, first] : c.added) {
      const bool takes = std::find(c.takers.begin(), c.takers.end(), name) != c.takers.end();
      AddHandler(name, takes, first);
    }
    auto call = PageQuery("q");
    cef::testing::PumpUntilIdle();
    ASSERT_TRUE(call->ran);
    // cefQuery returns an int id even when no handler takes the query.
    EXPECT_TRUE(call->result->IsInt());
    EXPECT_EQ(c.log, log_);
    EXPECT_EQ(c.takers.empty() ? 0 : 1, BrowserPending());
    EXPECT_EQ(c.takers.empty() ? 0 : 1, RenderPending());
    // Null for both browser and handler ends every pending query, so the next case starts from
    // zero on both sides.
    router_->CancelPending(nullptr, nullptr);
    cef::testing::PumpUntilIdle();
  }
  // After the loop, handlers_.front() is the last case's A, still registered, so adding it again
  // is refused.
  EXPECT_FALSE(router_->AddHandler(handlers_.front().get(), false));
}

struct LifeCase {
  const char* name;
  bool persistent;
  std::function<void(MessageRouterTest&, RecordingHandler&)> act;
  std::vector<std::string> log;  // after the query was taken
  int pending;                   // both sides
};

// When a query ends, on both sides, and what the page and the handler hear.
TEST_F(MessageRouterTest, QueriesEndByAnswerCancelNavigationCloseOrCrash) {
  using T = MessageRouterTest;
  using H = RecordingHandler;
  // A one-shot query hears only its first answer; a persistent one stays open after Success and
  // ends on Failure. A page cancel reaches the handler but not the page, while removing the
  // handler or CancelPending also gives the page -1. Navigating the main frame or closing ends the
  // query, but a sub-frame navigation does not.
  const LifeCase cases[] = {
      {"one-shot success", false, [](T&, H& h) { h.callback->Success("a"); }, {"page success a"}, 0},
      {"one-shot answered twice", false,
       [](T&, H& h) {
         h.callback->Success("a");
         h.callback->Success("b");
       },
       {"page success a"}, 0},
      {"one-shot failure then success", false,
       [](T&, H& h) {
         h.callback->Failure(7, "bad");
         h.callback->Success("late");
       },
       {"page failure 7 bad"}, 0},
      {"persistent stays open after success", true,
       [](T&, H& h) {
         h.callback->Success("a");
         h.callback->Success("b");
       },
       {"page success a", "page success b"}, 1},
      {"persistent ends with failure", true,
       [](T&, H& h) {
         h.callback->Success("a");
         h.callback->Failure(3, "no");
         h.callback->Success("late");
       },
       {"page success a", "page failure 3 no"}, 0},
      {"page cancel: the handler hears it, the page nothing", true, [](T& t, H&) { t.PageCancel(t.page_id_); },
       {"H canceled https://main.example/"}, 0},
      {"page cancel of an unknown id", true, [](T& t, H&) { t.PageCancel(t.page_id_ + 100); }, {}, 1},
      {"main-frame navigation", true,
       [](T& t, H&) {
         t.router_->OnBeforeBrowse(t.BrowserSide(), t.BrowserFrame());
         cef::testing::CreateContext(t.browser_);
       },
       {"H canceled https://main.example/"}, 0},
      {"sub-frame navigation leaves a main-frame query", true,
       [](T& t, H&) {
         t.router_->OnBeforeBrowse(t.BrowserSide(), t.BrowserFrame(t.sub_));
         cef::testing::CreateContext(t.browser_, t.sub_);
       },
       {}, 1},
      {"close", true,
       [](T& t, H&) {
         t.router_->OnBeforeClose(t.BrowserSide());
         cef::testing::DestroyBrowser(t.browser_);
       },
       {"H canceled https://main.example/"}, 0},
      {"remove handler: the page hears the cancel", true,
       [](T& t, H& h) { EXPECT_TRUE(t.router_->RemoveHandler(&h)); },
       {"H canceled https://main.example/", "page failure -1 The query has been canceled"}, 0},
      {"cancel pending", true, [](T& t, H&) { t.router_->CancelPending(t.BrowserSide(), nullptr); },
       {"H canceled https://main.example/", "page failure -1 The query has been canceled"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh browser, since the close case destroys its browser.
    NewPage();
    RecordingHandler* handler = AddHandler("H", true);
    auto call = PageQuery("q", c.persistent);
    cef::testing::PumpUntilIdle();
    ASSERT_TRUE(call->result && call->result->IsInt());
    page_id_ = call->result->GetIntValue();
    EXPECT_EQ(c.persistent, handler->last_persistent);
    EXPECT_EQ(browser_, handler->last_browser);
    // Clears the query line, so only what the act produced is compared.
    log_.clear();
    c.act(*this, *handler);
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(c.log, log_);
    // The side checks are skipped once the browser is gone, as after the close case.
    if (cef::testing::BrowserSide(browser_)) {
      EXPECT_EQ(c.pending, BrowserPending());
    }
    // A null browser counts this handler's queries across all browsers, which still works after a
    // close.
    EXPECT_EQ(c.pending, router_->GetPendingCount(nullptr, handler));
    if (cef::testing::RenderSide(browser_)) {
      EXPECT_EQ(c.pending, RenderPending());
    }
    router_->RemoveHandler(handler);
    cef::testing::PumpUntilIdle();
  }
}

// A render crash ends the browser's queries on the browser side.
TEST_F(MessageRouterTest, RenderCrashEndsTheBrowsersQueries) {
  RecordingHandler* handler = AddHandler("H", true);
  PageQuery("a", true);
  PageQuery("b", false, sub_);
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(2, BrowserPending());
  // No pump is needed: the browser-side count drops as soon as the call returns.
  router_->OnRenderProcessTerminated(BrowserSide());
  EXPECT_EQ(0, BrowserPending());
  EXPECT_EQ(2u, handler->canceled_ids.size());
  // Answering after the crash adds nothing: the log ends with the two cancels.
  handler->callback->Success("late");
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"H query a", "H query b", "H canceled https://main.example/",
                                      "H canceled https://sub.example/frame"}),
            log_);
}

// OnQuery gets the frame that asked; a sub-frame's new context ends only
// that frame's queries.
TEST_F(MessageRouterTest, SubFrameNavigationEndsOnlyThatFramesQueries) {
  RecordingHandler* handler = AddHandler("H", true);
  PageQuery("main", true);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ("https://main.example/", handler->last_frame_url);
  EXPECT_TRUE(handler->last_frame_main);
  const int64 main_query = handler->last_query_id;
  PageQuery("sub", true, sub_);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ("https://sub.example/frame", handler->last_frame_url);
  EXPECT_FALSE(handler->last_frame_main);
  const int64 sub_query = handler->last_query_id;
  EXPECT_NE(main_query, sub_query);
  EXPECT_EQ(2, BrowserPending());
  // RenderPending(sub_) counts only the queries of the sub-frame's context.
  EXPECT_EQ(1, RenderPending(sub_));

  // A navigation is modelled as OnBeforeBrowse on the browser side followed by a new script
  // context in the frame.
  router_->OnBeforeBrowse(BrowserSide(), BrowserFrame(sub_));
  cef::testing::CreateContext(browser_, sub_);
  cef::testing::PumpUntilIdle();
  // Only the sub-frame's query is cancelled; the main frame keeps its own.
  EXPECT_EQ(std::vector<int64>{sub_query}, handler->canceled_ids);
  EXPECT_EQ(1, BrowserPending());
  EXPECT_EQ(1, RenderPending());
  EXPECT_EQ(0, RenderPending(sub_));
  // The new sub-frame page has the functions again.
  PageQuery("again", false, sub_);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(2, BrowserPending());
}

struct BadCall {
  const char* name;
  std::function<CefV8ValueList()> arguments;
};

// cefQuery throws unless given one object with a string "request"; ids are
// unique in the render process, across its browsers.
TEST_F(MessageRouterTest, PageFunctionsCheckTheirArgumentsAndIdsAreUnique) {
  const auto object = [](const char* key, CefRefPtr<CefV8Value> value) {
    CefRefPtr<CefV8Value> o = CefV8Value::CreateObject(nullptr, nullptr);
    o->SetValue(key, value, V8_PROPERTY_ATTRIBUTE_NONE);
    return o;
  };
  // Each case breaks the rule in a different way: no argument, a non-object, an object without
  // "request", and a non-string "request".
  const BadCall cases[] = {
      {"no argument", [] { return CefV8ValueList{}; }},
      {"a string", [] { return CefV8ValueList{CefV8Value::CreateString("q")}; }},
      {"no request", [&] { return CefV8ValueList{object("persistent", CefV8Value::CreateBool(true))}; }},
      {"number request", [&] { return CefV8ValueList{object("request", CefV8Value::CreateInt(1))}; }},
  };
  AddHandler("H", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = cef::testing::CallPageFunction(browser_, "cefQuery", c.arguments);
    cef::testing::PumpUntilIdle();
    ASSERT_TRUE(call->ran);
    // A rejected call returns no result and raises an exception containing "Invalid arguments".
    EXPECT_EQ(nullptr, call->result);
    EXPECT_NE(std::string::npos, call->exception.find("Uncaught Error: Invalid arguments")) << call->exception;
  }
  auto bad_cancel =
      cef::testing::CallPageFunction(browser_, "cefQueryCancel", [] { return CefV8ValueList{CefV8Value::CreateString("1")}; });
  const int other = cef::testing::CreateBrowser(render_, "https://other.example/", client_.get());
  cef::testing::CreateContext(other);
  auto first = PageQuery("a");
  auto second = PageQuery("b", std::nullopt, 0, other);
  auto third = PageQuery("c", std::nullopt, sub_);
  cef::testing::PumpUntilIdle();
  EXPECT_NE(std::string::npos, bad_cancel->exception.find("Invalid arguments"));
  // Ids go 1, 2, 3 in call order across two browsers and a sub-frame of the same render process.
  EXPECT_EQ((std::vector<int>{1, 2, 3}), (std::vector<int>{first->result->GetIntValue(), second->result->GetIntValue(),
                                                           third->result->GetIntValue()}));
  EXPECT_EQ(1, router_->GetPendingCount(cef::testing::BrowserSide(other), nullptr));
  // Null browser and null handler count all three queries.
  EXPECT_EQ(3, router_->GetPendingCount(nullptr, nullptr));
}

// The routers take their own messages on both sides; nothing else sees them.
TEST_F(MessageRouterTest, RouterMessagesReachNobodyElse) {
  RecordingHandler* handler = AddHandler("H", true);
  PageQuery("q", true);
  cef::testing::PumpUntilIdle();
  handler->callback->Success("a");
  // Id 1 is the query just made, the first id in a fresh render process.
  PageCancel(1);
  cef::testing::BrowserSide(browser_)->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("other"));
  cef::testing::RenderSide(browser_)->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("other"));
  cef::testing::PumpUntilIdle();
  std::vector<std::string> sent;
  for (const auto& delivery : cef::testing::Deliveries()) sent.push_back(delivery.name);
  // The query and its success answer are the two cefQueryMsg entries. PageCancel's call runs only
  // on the pump, so its message comes after the two sends made directly.
  EXPECT_EQ((std::vector<std::string>{"cefQueryMsg", "cefQueryMsg", "other", "other", "cefQueryCancelMsg"}), sent);
  EXPECT_EQ(std::vector<std::string>{"other"}, app_->left);
  EXPECT_EQ(std::vector<std::string>{"other"}, client_->left);
}

// An answer from another thread reaches the page through the UI queue.
TEST_F(MessageRouterTest, AnswersFromOtherThreadsArePostedToTheUiThread) {
  RecordingHandler* handler = AddHandler("H", true);
  PageQuery("q");
  cef::testing::PumpUntilIdle();
  // The lambda holds its own reference to the callback, and join makes sure Success has returned
  // before the checks.
  std::thread([callback = handler->callback] { callback->Success("from a worker"); }).join();
  // The answer has been posted but not delivered, so the query stays pending until the UI queue is
  // pumped.
  EXPECT_EQ(1, BrowserPending());
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"H query q", "page success from a worker"}), log_);
  EXPECT_EQ(0, BrowserPending());
}

}  // namespace
