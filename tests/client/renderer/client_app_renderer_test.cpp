/*
 * Drives the render-process application object with two recording delegates on the CEF test
 * driver. Both delegates write "<name> <event>" into one shared log, so a test reads the order in
 * which the router and the delegates saw each event. Other tests cover how process messages pass
 * from the router to the delegates until one takes them, which delegate's load handler wins, and
 * the focused-node editability messages sent to the browser process. One focus flag is shared by
 * every browser of a render process.
 */
#include "renderer/client_app_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cef/testing/cef_driver.h"

namespace {

using common::ClientAppRenderer;

// Counts the cancel messages among all deliveries the driver has recorded so far, not just those
// since the last pump.
size_t CancelsSent() {
  auto sent = cef::testing::Deliveries();
  return std::count_if(sent.begin(), sent.end(), [](const auto& d) { return d.name == "cefQueryCancelMsg"; });
}

// Carries no behaviour; the tests only compare these objects by pointer identity.
class LoadHandler : public CefLoadHandler {
  IMPLEMENT_REFCOUNTING(LoadHandler);
};

// Logs every event it sees as "<name> <event>", with what the router had
// done about the same event by then.
class RecordingDelegate : public ClientAppRenderer::Delegate {
 public:
  RecordingDelegate(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

  void OnRenderThreadCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefListValue>) override { Log("thread"); }
  void OnWebKitInitialized(CefRefPtr<ClientAppRenderer>) override { Log("webkit"); }
  void OnBrowserCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>) override { Log("browser created"); }
  void OnBrowserDestroyed(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>) override { Log("browser destroyed"); }
  // Returns whatever handler the test stored, which is null until one is set.
  CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<ClientAppRenderer>) override {
    Log("load handler");
    return load_handler;
  }
  void OnContextCreated(CefRefPtr<ClientAppRenderer>,
                        CefRefPtr<CefBrowser>,
                        CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    // Reads the global object at this moment, so "defined" shows that the router installed its
    // page function before this delegate was told.
    const bool defined = context->GetGlobal()->GetValue("cefQuery")->IsFunction();
    Log(std::string("context created, cefQuery ") + (defined ? "defined" : "missing"));
  }
  void OnContextReleased(CefRefPtr<ClientAppRenderer>,
                         CefRefPtr<CefBrowser>,
                         CefRefPtr<CefFrame>,
                         CefRefPtr<CefV8Context>) override {
    // A snapshot of the count at this point shows whether the router had already cancelled the
    // open query when the delegate heard of the release.
    Log("context released, cancels sent " + std::to_string(CancelsSent()));
  }
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>,
                                CefRefPtr<CefBrowser>,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    Log("message " + message->GetName().ToString());
    // The return value tells the application whether to stop asking later delegates.
    return takes_messages;
  }

  const std::string& name() const { return name_; }
  bool takes_messages = false;
  CefRefPtr<CefLoadHandler> load_handler;

 private:
  // The name prefix lets Logged and the routing test tell the two delegates' entries apart.
  void Log(const std::string& event) { log_->push_back(name_ + " " + event); }

  std::string name_;
  std::vector<std::string>* log_;
  IMPLEMENT_REFCOUNTING(RecordingDelegate);
};

class ClientAppRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first_ = new RecordingDelegate("A", &log_);
    second_ = new RecordingDelegate("B", &log_);
    // The set orders by identity; name them in that order.
    if (second_.get() < first_.get()) std::swap(first_, second_);
    app_ = new ClientAppRenderer(ClientAppRenderer::DelegateSet{first_.get(), second_.get()});
    render_ = cef::testing::StartRenderProcess(app_.get());
    browser_ = cef::testing::CreateBrowser(render_, "https://example.com/");
    // Lets the thread, WebKit and browser-created events run, which the first test reads straight
    // from the log.
    cef::testing::PumpUntilIdle();
  }

  // Each delegate's part of the log, in order, for one event prefix.
  std::vector<std::string> Logged(const std::string& event) const {
    // Matches " <event>" anywhere in an entry, so both delegates' entries count; for example "load
    // handler" matches both "A load handler" and "B load handler".
    std::vector<std::string> matching;
    for (const auto& entry : log_)
      if (entry.find(" " + event) != std::string::npos) matching.push_back(entry);
    return matching;
  }

  // Returns each matching message's arguments as JSON text, for example "[true]".
  static std::vector<std::string> FocusMessages(int browser) {
    std::vector<std::string> sent;
    for (const auto& delivery : cef::testing::Deliveries())
      if (delivery.browser_id == browser && delivery.name == "ClientRenderer.FocusedNodeChanged")
        sent.push_back(delivery.arguments_json);
    return sent;
  }

  cef::testing::ScopedCef cef_;
  std::vector<std::string> log_;
  CefRefPtr<RecordingDelegate> first_;
  CefRefPtr<RecordingDelegate> second_;
  CefRefPtr<ClientAppRenderer> app_;
  int render_ = 0;
  int browser_ = 0;
};

// Every event reaches every delegate in set order; the router, made at
// WebKit's initialisation, handles context events before them: its page
// functions exist when the delegates see a new context, and a released
// context's open query is canceled before they hear of it.
TEST_F(ClientAppRendererTest, EventsReachTheRouterFirstThenEveryDelegateInSetOrder) {
  // Names are read after SetUp's swap, because first_ may be the delegate called "B".
  const std::string a = first_->name();
  const std::string b = second_->name();
  EXPECT_EQ((std::vector<std::string>{a + " thread", b + " thread", a + " webkit", b + " webkit",
                                      a + " browser created", b + " browser created"}),
            log_);

  log_.clear();
  cef::testing::CreateContext(browser_);
  // The query gets a request and no callbacks and stays open, so releasing the context has one
  // query to cancel.
  cef::testing::CallPageFunction(browser_, "cefQuery", [] {
    CefRefPtr<CefV8Value> query = CefV8Value::CreateObject(nullptr, nullptr);
    query->SetValue("request", CefV8Value::CreateString("r"), V8_PROPERTY_ATTRIBUTE_NONE);
    return CefV8ValueList{query};
  });
  cef::testing::ReleaseContext(browser_);
  cef::testing::DestroyBrowser(browser_);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{a + " context created, cefQuery defined", b + " context created, cefQuery defined",
                                      a + " context released, cancels sent 1", b + " context released, cancels sent 1",
                                      a + " browser destroyed", b + " browser destroyed"}),
            log_);
}

struct MessageCase {
  const char* name;
  const char* message;
  bool first_takes, second_takes;
  bool handled;
  std::vector<std::string> asked;  // "first" / "second"
};

TEST_F(ClientAppRendererTest, MessagesGoToTheRouterThenToDelegatesUntilOneTakesIt) {
  // In the first case the router takes its own reply, so no delegate is asked even though both
  // would take it. In the last case the first delegate declines and the second takes it.
  const MessageCase cases[] = {
      {"router's own reply", "cefQueryMsg", true, true, true, {}},
      {"nobody takes it", "client:on:x", false, false, false, {"first", "second"}},
      {"first takes it", "client:on:x", true, true, true, {"first"}},
      {"second takes it", "wechat:on:y", false, true, true, {"first", "second"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    first_->takes_messages = c.first_takes;
    second_->takes_messages = c.second_takes;
    EXPECT_EQ(c.handled, app_->OnProcessMessageReceived(cef::testing::RenderSide(browser_), PID_BROWSER,
                                                         CefProcessMessage::Create(c.message)));
    std::vector<std::string> asked;
    // rfind with position 0 is a prefix test on the delegate's name.
    for (const auto& entry : log_) asked.push_back(entry.rfind(first_->name(), 0) == 0 ? "first" : "second");
    EXPECT_EQ(c.asked, asked);
  }
}

TEST_F(ClientAppRendererTest, MessagesFromTheBrowserProcessReachTheDelegates) {
  // Neither delegate takes messages by default, so the message passes both and each logs it once.
  cef::testing::BrowserSide(browser_)->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("client:on:go"));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(2u, Logged("message client:on:go").size());
}

struct LoadHandlerCase {
  bool first_has, second_has;
  int expected;  // 0 none, 1 first's, 2 second's
};

TEST_F(ClientAppRendererTest, LoadHandlerIsTheFirstOneADelegateGives) {
  // In case {true, true, 1} the first delegate's handler is returned and the second is never
  // asked. When the first delegate has none, the second is asked as well.
  const LoadHandlerCase cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first_has) + std::to_string(c.second_has));
    log_.clear();
    first_->load_handler = c.first_has ? new LoadHandler() : nullptr;
    second_->load_handler = c.second_has ? new LoadHandler() : nullptr;
    const CefLoadHandler* expected = c.expected == 1   ? first_->load_handler.get()
                                     : c.expected == 2 ? second_->load_handler.get()
                                                       : nullptr;
    EXPECT_EQ(expected, app_->GetLoadHandler().get());
    // Asking stops at the first delegate that gives a handler: one log entry when the first has
    // one, otherwise two.
    EXPECT_EQ(c.first_has ? 1u : 2u, Logged("load handler").size());
  }
}

struct FocusCase {
  const char* name;
  std::vector<std::optional<bool>> focus;  // nullopt: nothing focused
  std::vector<std::string> sent;
};

// Only a change of editability is reported, starting from "not editable".
TEST_F(ClientAppRendererTest, FocusChangesReportEditabilityWhenItChanges) {
  // The flag starts as not editable, so a first focus that is not editable, or nothing focused,
  // sends no message.
  const FocusCase cases[] = {
      {"first focus not editable", {false}, {}},
      {"nothing focused", {std::nullopt}, {}},
      {"editable", {true}, {"[true]"}},
      {"editable to editable", {true, true}, {"[true]"}},
      {"editable to nothing", {true, std::nullopt}, {"[true]", "[false]"}},
      {"back and forth", {true, false, true}, {"[true]", "[false]", "[true]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A render process of its own starts with the flag cleared.
    CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer(ClientAppRenderer::DelegateSet{});
    const int browser = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(app.get()), "https://x/");
    // A nullopt focuses nothing, which counts as not editable.
    for (const auto& focus : c.focus) cef::testing::FocusNode(browser, focus);
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(c.sent, FocusMessages(browser));
  }
}

TEST_F(ClientAppRendererTest, BrowsersOfOneRenderProcessShareTheFocusFlag) {
  // A second browser in the same render process, so it shares the focus flag with browser_.
  const int other = cef::testing::CreateBrowser(render_, "https://example.com/other");
  cef::testing::FocusNode(browser_, true);
  cef::testing::FocusNode(other, true);
  cef::testing::FocusNode(other, std::nullopt);
  cef::testing::PumpUntilIdle();
  // browser_'s editable focus sets the shared flag, so other's editable focus sends nothing. Its
  // later empty focus is a change and reports false for other.
  EXPECT_EQ(std::vector<std::string>{"[true]"}, FocusMessages(browser_));
  EXPECT_EQ(std::vector<std::string>{"[false]"}, FocusMessages(other));
  // The focus reports go to the browser process.
  EXPECT_EQ(PID_BROWSER, cef::testing::Deliveries().back().target);
}

}  // namespace
