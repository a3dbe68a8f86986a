/*
 * Drives CEF browsers through the test driver and checks, by one ordered log, the callbacks CEF
 * makes for creation, navigation, loading, closing, popups, render crashes, DevTools, context
 * menus, request contexts and shutdown. LoggingClient and LoggingRenderApp both append to the same
 * Log, so browser-side and render-side events interleave in the order they are heard, and the
 * parent window's procedure adds WM_CLOSE to it too. Most calls only queue work: a test acts,
 * calls PumpUntilIdle, and only then checks the log. Flags on the client set the answers of
 * DoClose, OnBeforeBrowse and OnBeforePopup before the action they steer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "cef/testing/cef_driver.h"
#include "include/base/cef_bind.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace {

using Log = std::vector<std::string>;

// Gives "(none)" for a null frame so a log line can still be built; a frame with an empty URL
// shows as nothing, as in "from  gesture" for the first navigation.
std::string Url(CefRefPtr<CefFrame> frame) { return frame ? frame->GetURL().ToString() : "(none)"; }

// A client that logs what each of its handlers hears.
class LoggingClient : public CefClient,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public CefDisplayHandler {
 public:
  // The log is borrowed, not owned, so the Log it points to must outlive every call into this
  // client.
  explicit LoggingClient(Log* log) : log_(log) {}

  // Each getter returns the client itself, so one object plays all four handler roles and all of
  // them share the flags below.
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

  // Logs whether the native window exists, whether its parent is the fixture's parent, and its
  // rect; for RECT{10,20,310,220} the size reads 300x200, as the width is 310-10 and the height
  // 220-20.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    HWND window = browser->GetHost()->GetWindowHandle();
    RECT rect = {};
    GetWindowRect(window, &rect);
    Add("after created " + std::to_string(browser->GetIdentifier()) + ", window " +
        (IsWindow(window) ? "exists" : "missing") + (GetParent(window) == parent ? " in the parent" : "") + " at " +
        std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
        "x" + std::to_string(rect.bottom - rect.top));
    // Kept in creation order; Create returns the identifier of the last one, and tests reach
    // browsers by index.
    browsers.push_back(browser);
  }
  // The answer comes from do_close; the close cases expect false to lead to a WM_CLOSE at the
  // top-level window and true to leave the window for the program to destroy.
  bool DoClose(CefRefPtr<CefBrowser>) override {
    Add("do close");
    return do_close;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    Add("before close, window " + std::string(browser->GetHost()->GetWindowHandle() ? "left" : "gone"));
  }
  // Each bool goes through to_string as an integer, so the expected lines spell 0 or 1.
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool loading, bool back, bool forward) override {
    Add("loading " + std::to_string(loading) + " back " + std::to_string(back) + " forward " + std::to_string(forward));
  }
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, TransitionType transition) override {
    Add("load start " + std::to_string(transition) + (frame->IsMain() ? " main" : " sub"));
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
    Add("load end " + std::to_string(status) + " " + Url(frame));
  }
  void OnLoadError(CefRefPtr<CefBrowser>,
                   CefRefPtr<CefFrame>,
                   ErrorCode code,
                   const CefString& text,
                   const CefString& url) override {
    Add("load error " + std::to_string(code) + " " + text.ToString() + " " + url.ToString());
  }
  bool OnBeforeBrowse(CefRefPtr<CefBrowser>,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request,
                      bool user_gesture,
                      bool is_redirect) override {
    Add("before browse " + request->GetURL().ToString() + " from " + Url(frame) + " gesture " +
        std::to_string(user_gesture) + " redirect " + std::to_string(is_redirect) + " on UI " +
        std::to_string(CefCurrentlyOn(TID_UI)));
    // True cancels the navigation; the cancelled-navigation test expects the old page and its
    // context to stay.
    return cancel_navigation;
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status) override {
    Add("render terminated " + std::to_string(status));
  }
  // Allows only URLs beginning with "app:": rfind from position 0 can match only at the start, so
  // "other:open" is refused and never reaches the OS.
  void OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow) override {
    allow = url.ToString().rfind("app:", 0) == 0;
  }
  bool OnQuotaRequest(CefRefPtr<CefBrowser>,
                      const CefString&,
                      int64 size,
                      CefRefPtr<CefRequestCallback> callback) override {
    // Logged before answering, so the thread shows up even for a request that is refused or left
    // unhandled.
    Add("quota on IO " + std::to_string(CefCurrentlyOn(TID_IO)));
    // Returning false leaves a negative size unhandled; the quota test expects such a request to
    // be not handled and not allowed.
    if (size < 0) return false;
    // Allows up to 100 bytes, so a request of 100 is allowed and one of 101 refused; the later
    // Continue must not change either answer.
    callback->Continue(size <= 100);
    callback->Continue(true);  // only the first answer counts
    return true;
  }

  bool OnBeforePopup(CefRefPtr<CefBrowser>,
                     CefRefPtr<CefFrame> frame,
                     const CefString& target_url,
                     const CefString&,
                     CefLifeSpanHandler::WindowOpenDisposition disposition,
                     bool user_gesture,
                     const CefPopupFeatures& features,
                     CefWindowInfo& window_info,
                     CefRefPtr<CefClient>&,
                     CefBrowserSettings&,
                     bool*) override {
    // A width that the features do not set is logged as -1.
    Add("before popup " + target_url.ToString() + " from " + Url(frame) + " disposition " +
        std::to_string(disposition) + " gesture " + std::to_string(user_gesture) + " width " +
        std::to_string(features.widthSet ? features.width : -1));
    // Every popup that goes through is placed as a child of parent at RECT{1,2,3,4}, which the
    // popup test reads back as "1,2 2x2".
    window_info.SetAsChild(parent, RECT{1, 2, 3, 4});
    // True cancels the popup, so no browser is made for it.
    return cancel_popup;
  }

  // Set by the fixture before any browser exists, so OnAfterCreated and OnBeforePopup can use it.
  HWND parent = nullptr;
  bool cancel_popup = false;
  bool do_close = false;
  bool cancel_navigation = false;
  std::vector<CefRefPtr<CefBrowser>> browsers;

 private:
  void Add(const std::string& entry) { log_->push_back(entry); }
  Log* log_;
  IMPLEMENT_REFCOUNTING(LoggingClient);
};

// Both handlers name the disposition type, so a client deriving from both
// must qualify it: the bare name is ambiguous there.
template <typename T, typename = void>
struct NamesDispositionUnqualified : std::false_type {};
// Chosen only when T::WindowOpenDisposition is a usable type name; otherwise substitution fails
// and the false primary template applies.
template <typename T>
struct NamesDispositionUnqualified<T, std::void_t<typename T::WindowOpenDisposition>> : std::true_type {};
// Both handlers' names denote one type, so the qualified spelling in OnBeforePopup is the same
// type whichever base is named.
static_assert(std::is_same_v<CefRequestHandler::WindowOpenDisposition, cef_window_open_disposition_t>);
static_assert(std::is_same_v<CefLifeSpanHandler::WindowOpenDisposition, cef_window_open_disposition_t>);
// For LoggingClient the bare name is found in two bases, so the trait is false and OnBeforePopup
// has to qualify it; PopupClient, with only one such base, uses the bare name.
static_assert(!NamesDispositionUnqualified<LoggingClient>::value);
// The request handler's tab navigation, with CEF's default of not cancelling.
static_assert(std::is_same_v<decltype(&CefRequestHandler::OnOpenURLFromTab),
                             bool (CefRequestHandler::*)(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                                         CefRequestHandler::WindowOpenDisposition, bool)>);

// A render application that logs browsers and contexts with what the frame
// shows at that moment.
class LoggingRenderApp : public CefApp, public CefRenderProcessHandler {
 public:
  explicit LoggingRenderApp(Log* log) : log_(log) {}
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // Logs whether the call runs on the renderer thread; the expected lines show 1.
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override {
    log_->push_back("render browser created " + std::to_string(browser->GetIdentifier()) + " on renderer " +
                    std::to_string(CefCurrentlyOn(TID_RENDERER)));
  }
  void OnBrowserDestroyed(CefRefPtr<CefBrowser>) override { log_->push_back("render browser destroyed"); }
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override {
    // Marks whether the given context is the one the frame holds at that moment; GetV8Context is
    // checked for null first, since a frame may have no context.
    log_->push_back("context created " + Url(frame) + (frame->GetV8Context() && frame->GetV8Context()->IsSame(context) ? " (the frame's)" : ""));
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override {
    // On release the tests expect this mark too, which shows the release is reported while the
    // frame still holds the context.
    log_->push_back("context released " + Url(frame) + (frame->GetV8Context() && frame->GetV8Context()->IsSame(context) ? " (the frame's)" : ""));
  }

 private:
  Log* log_;
  IMPLEMENT_REFCOUNTING(LoggingRenderApp);
};

// Logs WM_CLOSE only for a window whose user data holds a Log, and the fixture sets that on top_
// alone. Every message then goes to DefWindowProcW, which destroys the window on WM_CLOSE; that is
// why the DoClose false case ends with the window gone.
LRESULT CALLBACK LoggingWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    auto* log = reinterpret_cast<Log*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (log) log->push_back("parent WM_CLOSE");
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class CefBrowserTest : public ::testing::Test {
 protected:
  // Builds the render app and client before any browser exists and registers the render app, so
  // render-side events land in the same log.
  void SetUp() override {
    render_app_ = new LoggingRenderApp(&log_);
    cef::testing::SetRenderProcessApp(render_app_);
    client_ = new LoggingClient(&log_);
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = LoggingWindowProc;
    window_class.lpszClassName = L"BrowserTestParent";
    RegisterClassExW(&window_class);
    // top_ is the top-level window that receives WM_CLOSE; parent_ is a visible child that fills
    // it and holds every browser window.
    top_ = CreateWindowExW(0, L"BrowserTestParent", L"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                           nullptr, nullptr);
    // Only top_ gets the log pointer, so WM_CLOSE is logged for the top-level window alone.
    SetWindowLongPtrW(top_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log_));
    parent_ = CreateWindowExW(0, L"BrowserTestParent", L"", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, top_, nullptr,
                              nullptr, nullptr);
    // Lets OnAfterCreated and OnBeforePopup compare against and place windows in parent_.
    client_->parent = parent_;
  }

  // A child browser of parent_ at 10,20 300x200; pumped; its identifier.
  int Create(const std::string& url, CefRefPtr<CefRequestContext> context = nullptr) {
    CefWindowInfo info;
    info.SetAsChild(parent_, RECT{10, 20, 310, 220});
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), context));
    cef::testing::PumpUntilIdle();
    // Pumping comes first because creation finishes asynchronously; while the client has no
    // browser, the result is 0, which tests take as a failed creation.
    return client_->browsers.empty() ? 0 : client_->browsers.back()->GetIdentifier();
  }

  // Declared first, so it is built before the other members and destroyed after them.
  cef::testing::ScopedCef cef_;
  Log log_;
  CefRefPtr<LoggingRenderApp> render_app_;
  CefRefPtr<LoggingClient> client_;
  HWND top_ = nullptr;
  HWND parent_ = nullptr;
};

// The window exists before OnAfterCreated; the first navigation follows;
// the render process hears of the browser, then of the page's context.
TEST_F(CefBrowserTest, CreationMakesTheWindowThenReportsThenNavigates) {
  CefWindowInfo info;
  info.SetAsChild(parent_, RECT{10, 20, 310, 220});
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), "https://a.example/", CefBrowserSettings(), nullptr));
  EXPECT_TRUE(log_.empty());  // asynchronous
  cef::testing::PumpUntilIdle();
  // The order is OnAfterCreated, then OnBeforeBrowse on the UI thread, the loading state, the main
  // frame's load start, and then the render side's browser and the page's context.
  EXPECT_EQ((Log{"after created 1, window exists in the parent at 10,20 300x200",
                 "before browse https://a.example/ from  gesture 0 redirect 0 on UI 1",
                 "loading 1 back 0 forward 0",
                 "load start 1 main",
                 "render browser created 1 on renderer 1",
                 "context created https://a.example/ (the frame's)"}),
            log_);
  auto browser = client_->browsers.at(0);
  EXPECT_TRUE(browser->IsLoading());
  EXPECT_EQ(CefString("https://a.example/"), browser->GetMainFrame()->GetURL());
  // No context was passed to CreateBrowser, so the host uses the global request context.
  EXPECT_TRUE(browser->GetHost()->GetRequestContext()->IsGlobal());
  EXPECT_EQ(browser.get(), browser->GetHost()->GetBrowser().get());
  EXPECT_EQ(client_.get(), browser->GetHost()->GetClient().get());

  log_.clear();
  // Ends browser 1's load with status 200; the load end is logged before loading turns off.
  cef::testing::EndLoad(1, 200);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"load end 200 https://a.example/", "loading 0 back 0 forward 0"}), log_);
  EXPECT_FALSE(browser->IsLoading());
}

TEST_F(CefBrowserTest, EachBrowserHasItsOwnRenderProcessUnlessOneIsNamed) {
  const int first = Create("https://a.example/");
  const int second = Create("https://b.example/");
  // Two unnamed creations get different render processes; once UseRenderProcess names the first
  // one's process, the third browser is placed in it.
  EXPECT_NE(cef::testing::RenderProcessOf(first), cef::testing::RenderProcessOf(second));
  cef::testing::UseRenderProcess(cef::testing::RenderProcessOf(first));
  const int third = Create("https://c.example/");
  EXPECT_EQ(cef::testing::RenderProcessOf(first), cef::testing::RenderProcessOf(third));
}

TEST_F(CefBrowserTest, AFailedCreationIsSilentAndTheNextOneWorks) {
  // The failure applies to one creation only: it logs nothing and leaves no child window under
  // parent_, and the next Create gets a nonzero identifier.
  cef::testing::FailNextBrowserCreation();
  EXPECT_EQ(0, Create("https://a.example/"));
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(nullptr, GetWindow(parent_, GW_CHILD));
  EXPECT_NE(0, Create("https://a.example/"));
}

TEST_F(CefBrowserTest, AChildWindowWithoutParentFailsTheCreation) {
  CefWindowInfo info;
  // CreateBrowser still returns true, since it only queues the creation; the failure shows after
  // pumping as no log and no open browser.
  info.SetAsChild(nullptr, RECT{0, 0, 10, 10});
  EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), "https://a.example/", CefBrowserSettings(), nullptr));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(cef::testing::OpenBrowsers().empty());
}

// How each way of ending a browser runs: DoClose is asked once per close
// request, OnBeforeClose follows only the end of the native window.
TEST_F(CefBrowserTest, CloseSequences) {
  struct Case {
    const char* name;
    bool do_close;  // DoClose's answer
    int close_calls;
    bool destroy_parent;  // the program destroys its window after pumping
    Log expected;
  };
  const Case cases[] = {
      {"DoClose true: the program destroys the window", true, 1, true, {"do close", "before close, window gone"}},
      {"DoClose false: WM_CLOSE to the top-level window", false, 1, false,
       {"do close", "parent WM_CLOSE", "before close, window gone"}},
      {"window destroyed without a request", false, 0, true, {"before close, window gone"}},
      {"CloseBrowser twice", true, 2, true, {"do close", "before close, window gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts CEF and reruns SetUp for new windows, client and render app, because the
    // previous case destroyed top_; log_ is kept and cleared after creation.
    cef::testing::ResetCef();
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    SetUp();
    client_->do_close = c.do_close;
    const int id = Create("https://a.example/");
    ASSERT_NE(0, id);
    auto browser = client_->browsers.at(0);
    auto frame = browser->GetMainFrame();
    // Kept past the close so the test can check that a render-side message fails once the browser
    // is gone.
    auto render_side = cef::testing::RenderSide(id);
    log_.clear();
    // CloseBrowser(true) forces the close; with two calls the expected log still holds a single
    // "do close".
    for (int i = 0; i < c.close_calls; ++i) browser->GetHost()->CloseBrowser(true);
    cef::testing::PumpUntilIdle();
    // When DoClose said true, or nothing asked it, the browser window stays until the program
    // acts; destroying top_ also destroys parent_ and the browser window inside it.
    if (c.destroy_parent) {
      EXPECT_TRUE(IsWindow(browser->GetHost()->GetWindowHandle()));  // waits for the program
      DestroyWindow(top_);
      cef::testing::PumpUntilIdle();
    }
    Log expected = c.expected;
    // Every way ends the same: the page's context is released while the frame still holds it, and
    // then the render side drops the browser.
    expected.push_back("context released https://a.example/ (the frame's)");
    expected.push_back("render browser destroyed");
    EXPECT_EQ(expected, log_);
    // In the DoClose false case DefWindowProcW destroyed top_ on WM_CLOSE; the other cases
    // destroyed it above.
    EXPECT_FALSE(IsWindow(top_));
    EXPECT_FALSE(frame->IsValid());
    EXPECT_TRUE(cef::testing::OpenBrowsers().empty());
    // Messages fail in both directions after the close.
    EXPECT_FALSE(render_side->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("late")));
    EXPECT_FALSE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("late")));
  }
}

// A popup that OnBeforePopup lets through is made with the window info it
// left, in the opener's render process and request context.
TEST_F(CefBrowserTest, PopupsShareTheirOpenersRenderProcess) {
  CefRequestContextSettings settings;
  // Gives the opener its own non-global context, so the popup's context can be compared with it.
  CefString(&settings.cache_path) = "/tmp/cache/opener";
  const int opener = Create("https://a.example/", CefRequestContext::CreateContext(settings, nullptr));
  CefPopupFeatures features;
  features.width = 320;
  features.widthSet = 1;
  // The first attempt is cancelled: only the popup line is logged, and the opener stays the only
  // open browser.
  client_->cancel_popup = true;
  log_.clear();
  cef::testing::OpenPopup(opener, "https://popup.example/", features);
  cef::testing::PumpUntilIdle();
  // The width shows as 320 because widthSet is 1.
  EXPECT_EQ((Log{"before popup https://popup.example/ from https://a.example/ disposition 5 gesture 1 width 320"}), log_);
  EXPECT_EQ(1u, cef::testing::OpenBrowsers().size());

  client_->cancel_popup = false;
  log_.clear();
  cef::testing::OpenPopup(opener, "https://popup.example/", CefPopupFeatures(), false);
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(2u, client_->browsers.size());
  auto popup = client_->browsers.at(1);
  // The popup line comes first, so the created line is at index 1; OnBeforePopup's child rect
  // 1,2,3,4 gives "1,2 2x2".
  EXPECT_EQ("after created 2, window exists in the parent at 1,2 2x2", log_.at(1));
  EXPECT_TRUE(popup->IsPopup());
  EXPECT_EQ(cef::testing::RenderProcessOf(opener), cef::testing::RenderProcessOf(popup->GetIdentifier()));
  // The popup shares the opener's own created context, not the global one.
  EXPECT_TRUE(popup->GetHost()->GetRequestContext()->IsSame(client_->browsers.at(0)->GetHost()->GetRequestContext()));
  EXPECT_EQ(CefString("https://popup.example/"), popup->GetMainFrame()->GetURL());
}

// What OnBeforePopup is offered (a top-level window owned by the opener's
// window, the opener's client) and a client handed back that receives the
// popup's life from then on.
class PopupClient : public CefClient, public CefLifeSpanHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  // Records what CEF offers before changing anything: the window info, the client (here the opener
  // itself) and whether it runs on the UI thread. It then hands back replacement if one is set,
  // and returns false so the popup is made.
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, const CefString&,
                     WindowOpenDisposition, bool, const CefPopupFeatures&, CefWindowInfo& info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings&, bool*) override {
    offered_info = info;
    offered_client = client;
    on_ui = CefCurrentlyOn(TID_UI);
    if (replacement) client = replacement;
    return false;
  }
  // Only browsers created for this client land here, so the handed-back client gets the popup's
  // OnAfterCreated and the opener does not.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { created.push_back(browser); }

  CefWindowInfo offered_info;
  CefRefPtr<CefClient> offered_client;
  bool on_ui = false;
  CefRefPtr<CefClient> replacement;
  std::vector<CefRefPtr<CefBrowser>> created;
  IMPLEMENT_REFCOUNTING(PopupClient);
};

TEST_F(CefBrowserTest, PopupsAreOfferedCefsDefaultsAndUseTheClientHandedBack) {
  CefRefPtr<PopupClient> opener = new PopupClient();
  CefRefPtr<PopupClient> popup_client = new PopupClient();
  opener->replacement = popup_client;
  const int id = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://a.example/", opener);
  cef::testing::OpenPopup(id, "https://popup.example/");
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(opener->on_ui);
  EXPECT_EQ(opener.get(), opener->offered_client.get());
  // The offered parent is the opener's own window, the style has no WS_CHILD, and the width is
  // CW_USEDEFAULT.
  EXPECT_EQ(cef::testing::BrowserSide(id)->GetHost()->GetWindowHandle(), opener->offered_info.parent_window);
  EXPECT_FALSE(opener->offered_info.style & WS_CHILD);
  EXPECT_EQ(CW_USEDEFAULT, opener->offered_info.width);
  EXPECT_EQ(1u, opener->created.size()) << "only the opener itself";
  ASSERT_EQ(1u, popup_client->created.size());
  EXPECT_EQ(popup_client.get(), popup_client->created[0]->GetHost()->GetClient().get());
  // offered_client points at opener itself; clearing it drops the reference the opener holds to
  // itself, so its count can reach zero.
  opener->offered_client = nullptr;  // the opener itself
}

TEST_F(CefBrowserTest, APageThatClosesItselfAsksDoClose) {
  client_->do_close = true;
  const int id = Create("https://a.example/");
  log_.clear();
  // With DoClose answering true, the window waits for the program, so a page closing itself logs
  // only "do close".
  cef::testing::PageClosesItself(id);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"do close"}), log_);
}

// The old page's context is released while the frame still has it, then the
// frame shows the new address with a new context.
TEST_F(CefBrowserTest, NavigationReplacesTheContextAndTheSubFrames) {
  const int id = Create("https://a.example/");
  auto browser = client_->browsers.at(0);
  // A sub frame with its own context, to show that a main-frame navigation releases it too.
  const int64 child = cef::testing::CreateFrame(id, "https://a.example/child");
  cef::testing::CreateContext(id, child);
  cef::testing::PumpUntilIdle();
  auto old_context = cef::testing::RenderSide(id)->GetMainFrame()->GetV8Context();
  ASSERT_NE(nullptr, old_context);
  auto child_frame = browser->GetFrame(child);
  log_.clear();

  browser->GetMainFrame()->LoadURL("https://b.example/");
  // LoadURL only queues the navigation, so nothing is logged before pumping.
  EXPECT_TRUE(log_.empty());
  cef::testing::PumpUntilIdle();
  // The child's context is released before the main frame's, and both while their frames still
  // hold them.
  EXPECT_EQ((Log{"before browse https://b.example/ from https://a.example/ gesture 0 redirect 0 on UI 1",
                 "load start 1 main",
                 "context released https://a.example/child (the frame's)",
                 "context released https://a.example/ (the frame's)",
                 "context created https://b.example/ (the frame's)"}),
            log_);
  EXPECT_FALSE(old_context->IsValid());
  EXPECT_FALSE(child_frame->IsValid());
  // Only the main frame remains, and the entry for the old page makes CanGoBack true.
  EXPECT_EQ(1u, browser->GetFrameCount());
  EXPECT_TRUE(browser->CanGoBack());

  log_.clear();
  cef::testing::Navigate(id, "https://a.example/sub", child);  // the frame is gone
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(log_.empty());
}

TEST_F(CefBrowserTest, ACancelledNavigationLeavesThePage) {
  const int id = Create("https://a.example/");
  auto context = cef::testing::RenderSide(id)->GetMainFrame()->GetV8Context();
  client_->cancel_navigation = true;
  log_.clear();
  cef::testing::Navigate(id, "https://b.example/");
  cef::testing::PumpUntilIdle();
  // A cancelled navigation logs only OnBeforeBrowse, with gesture 1 for this driver navigation;
  // the old context and URL stay.
  EXPECT_EQ((Log{"before browse https://b.example/ from https://a.example/ gesture 1 redirect 0 on UI 1"}), log_);
  EXPECT_TRUE(context->IsValid());
  EXPECT_EQ(CefString("https://a.example/"), client_->browsers.at(0)->GetMainFrame()->GetURL());
}

TEST_F(CefBrowserTest, ReloadAndHistory) {
  const int id = Create("https://a.example/");
  auto browser = client_->browsers.at(0);
  // Ends the first load so that the next LoadURL starts from a finished page; the history then
  // holds a and then b.
  cef::testing::EndLoad(id);
  browser->GetMainFrame()->LoadURL("https://b.example/");
  cef::testing::PumpUntilIdle();
  cef::testing::EndLoad(id);
  cef::testing::PumpUntilIdle();
  log_.clear();

  browser->Reload();
  cef::testing::PumpUntilIdle();
  // The reload asks OnBeforeBrowse with b as both target and source and logs transition 8, where a
  // plain load logs 1; back is 1 because a lies behind.
  EXPECT_EQ((Log{"before browse https://b.example/ from https://b.example/ gesture 0 redirect 0 on UI 1",
                 "loading 1 back 1 forward 0", "load start 8 main", "context released https://b.example/ (the frame's)",
                 "context created https://b.example/ (the frame's)"}),
            log_);
  EXPECT_EQ(1, cef::testing::Reloads(id));

  // The reload's own load is ended before going back.
  cef::testing::EndLoad(id);
  browser->GoBack();
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(CefString("https://a.example/"), browser->GetMainFrame()->GetURL());
  EXPECT_FALSE(browser->CanGoBack());
  EXPECT_TRUE(browser->CanGoForward());
  browser->GoForward();
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(CefString("https://b.example/"), browser->GetMainFrame()->GetURL());
}

TEST_F(CefBrowserTest, AFailedLoadReportsCodeTextAndAddress) {
  const int id = Create("https://a.example/");
  log_.clear();
  cef::testing::FailLoad(id, ERR_UNKNOWN_URL_SCHEME, "ERR_UNKNOWN_URL_SCHEME");
  cef::testing::PumpUntilIdle();
  // ERR_UNKNOWN_URL_SCHEME is logged as -302, followed by the text and address given; loading
  // turns off afterwards.
  EXPECT_EQ((Log{"load error -302 ERR_UNKNOWN_URL_SCHEME https://a.example/", "loading 0 back 0 forward 0"}), log_);
}

// The process's contexts end without release events; the browser hears of
// the crash; its next page gets a new render process.
TEST_F(CefBrowserTest, ARenderCrashEndsTheContextsAndTheNextPageStartsANewProcess) {
  const int id = Create("https://a.example/");
  const int render = cef::testing::RenderProcessOf(id);
  auto context = cef::testing::RenderSide(id)->GetMainFrame()->GetV8Context();
  auto browser = client_->browsers.at(0);
  // A message sent before the crash; afterwards no message has been received, so undelivered
  // messages end with the process.
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("lost")));
  log_.clear();
  cef::testing::CrashRenderProcess(id);
  cef::testing::PumpUntilIdle();
  // Only the termination is logged, with no context-released line, although the context is no
  // longer valid.
  EXPECT_EQ((Log{"render terminated 2"}), log_);
  EXPECT_FALSE(context->IsValid());
  EXPECT_TRUE(cef::testing::ReceivedMessages().empty());

  log_.clear();
  // Loading the same address again starts a new render process, which hears of browser 1 again and
  // creates a new context.
  browser->GetMainFrame()->LoadURL("https://a.example/");
  cef::testing::PumpUntilIdle();
  EXPECT_NE(render, cef::testing::RenderProcessOf(id));
  EXPECT_EQ((Log{"before browse https://a.example/ from https://a.example/ gesture 0 redirect 0 on UI 1",
                 "load start 1 main", "render browser created 1 on renderer 1",
                 "context created https://a.example/ (the frame's)"}),
            log_);
}

TEST_F(CefBrowserTest, HostStateAndPageRecords) {
  const int id = Create("https://a.example/");
  auto browser = client_->browsers.at(0);
  auto host = browser->GetHost();
  EXPECT_FALSE(host->IsMouseCursorChangeDisabled());
  host->SetMouseCursorChangeDisabled(true);
  EXPECT_TRUE(host->IsMouseCursorChangeDisabled());
  host->SetFocus(true);
  EXPECT_EQ(host->GetWindowHandle(), GetFocus());
  // The render side's browser has no host; only the browser side has one.
  EXPECT_EQ(nullptr, cef::testing::RenderSide(id)->GetHost());

  browser->GetMainFrame()->ExecuteJavaScript("alert(1)", "https://a.example/x.js", 3);
  // Both frame calls are recorded: the script with its code and line, and one paste.
  browser->GetMainFrame()->Paste();
  ASSERT_EQ(1u, cef::testing::ScriptsRun(id).size());
  EXPECT_EQ("alert(1)", cef::testing::ScriptsRun(id)[0].code);
  EXPECT_EQ(3, cef::testing::ScriptsRun(id)[0].line);
  EXPECT_EQ(1, cef::testing::Pastes(id));

  cef::testing::OpenExternalUrl(id, "app:open");
  cef::testing::OpenExternalUrl(id, "other:open");
  cef::testing::PumpUntilIdle();
  // Only "app:open" reaches the OS, since OnProtocolExecution allows the "app:" prefix alone.
  EXPECT_EQ((std::vector<std::string>{"app:open"}), cef::testing::OsOpenedUrls());
}

TEST_F(CefBrowserTest, QuotaIsAskedOnTheIoQueueAndTheFirstAnswerCounts) {
  const int id = Create("https://a.example/");
  log_.clear();
  // Three requests of 100, 101 and -1 bytes; each handler call logs whether it runs on the IO
  // thread.
  const int small = cef::testing::RequestQuota(id, "https://a.example/", 100);
  const int large = cef::testing::RequestQuota(id, "https://a.example/", 101);
  const int unhandled = cef::testing::RequestQuota(id, "https://a.example/", -1);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"quota on IO 1", "quota on IO 1", "quota on IO 1"}), log_);
  // 100 is allowed and 101 refused, and the later Continue(true) changes neither; the unhandled -1
  // request also counts as refused.
  EXPECT_EQ(std::optional<bool>(true), cef::testing::QuotaAnswer(small).allowed);
  EXPECT_TRUE(cef::testing::QuotaAnswer(small).answered_on_io);
  EXPECT_EQ(std::optional<bool>(false), cef::testing::QuotaAnswer(large).allowed);
  EXPECT_FALSE(cef::testing::QuotaAnswer(unhandled).handled);
  EXPECT_EQ(std::optional<bool>(false), cef::testing::QuotaAnswer(unhandled).allowed);
}

// DevTools of a browser: one browser of their own, made at once with the
// window info and client given; a further call only focuses it and
// inspects the point; the inspected browser's page is left alone.
class CefDevToolsTest : public CefBrowserTest {
 public:
  // Makes one inspected browser and clears the log, so each test starts with no DevTools open and
  // an empty log; DevTools events go to their own log.
  void SetUp() override {
    CefBrowserTest::SetUp();
    devtools_client_ = new LoggingClient(&devtools_log_);
    devtools_client_->parent = parent_;
    inspected_ = Create("https://a.example/");
    host_ = client_->browsers.at(0)->GetHost();
    log_.clear();
  }
  void Show(CefPoint point = CefPoint()) {
    CefWindowInfo info;
    // A popup-style window with no parent and the title "DevTools"; the first test checks both the
    // title and the absence of WS_CHILD.
    info.SetAsPopup(nullptr, "DevTools");
    host_->ShowDevTools(info, devtools_client_.get(), CefBrowserSettings(), point);
  }
  // Turns the show records into text such as "made <id>; focused <id> at 5,6; ", with the point
  // only where one was given.
  static std::string Shows(int inspected) {
    std::string text;
    for (const auto& show : cef::testing::DevToolsShows(inspected)) {
      text += (show.created ? "made " : "focused ") + std::to_string(show.devtools_id);
      if (show.inspect_at) text += " at " + std::to_string(show.inspect_at->first) + "," + std::to_string(show.inspect_at->second);
      text += "; ";
    }
    return text;
  }

  Log devtools_log_;
  CefRefPtr<LoggingClient> devtools_client_;
  int inspected_ = 0;
  CefRefPtr<CefBrowserHost> host_;
};

TEST_F(CefDevToolsTest, OneDevToolsBrowserThatFurtherCallsFocus) {
  EXPECT_FALSE(host_->HasDevTools());
  Show();
  // Made at once: the browser and its window exist before Show returns.
  ASSERT_EQ(1u, devtools_client_->browsers.size());
  auto devtools = devtools_client_->browsers.at(0);
  const int id = devtools->GetIdentifier();
  EXPECT_NE(inspected_, id);
  EXPECT_TRUE(host_->HasDevTools());
  EXPECT_EQ(id, cef::testing::DevToolsOf(inspected_));
  EXPECT_EQ(devtools_client_.get(), devtools->GetHost()->GetClient().get());
  const HWND window = devtools->GetHost()->GetWindowHandle();
  EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
  wchar_t name[32] = {};
  GetWindowTextW(window, name, 32);
  EXPECT_EQ(std::wstring(L"DevTools"), name);
  cef::testing::PumpUntilIdle();
  // After pumping, the DevTools page has a chrome-devtools: address.
  EXPECT_EQ(0u, devtools->GetMainFrame()->GetURL().ToString().rfind("chrome-devtools:", 0));
  EXPECT_NE(cef::testing::RenderProcessOf(inspected_), cef::testing::RenderProcessOf(id));
  // The render side heard of the DevTools page only.
  EXPECT_NE(log_.end(), std::find(log_.begin(), log_.end(), "render browser created " + std::to_string(id) + " on renderer 1"));
  // No line mentions a.example, so the inspected page was left alone.
  for (const std::string& entry : log_) EXPECT_EQ(std::string::npos, entry.find("a.example")) << entry;

  // Focus is cleared first, so the check below shows that the second Show gave focus to the
  // DevTools window.
  SetFocus(nullptr);
  // The second Show makes no browser; it only focuses and records the point.
  Show(CefPoint(5, 6));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(1u, devtools_client_->browsers.size());
  EXPECT_EQ(window, GetFocus());
  EXPECT_EQ("made " + std::to_string(id) + "; focused " + std::to_string(id) + " at 5,6; ", Shows(inspected_));
  // The inspected browser and the one DevTools browser stay open, in that order.
  EXPECT_EQ((std::vector<int>{inspected_, id}), cef::testing::OpenBrowsers());
}

// CloseDevTools detaches at once and closes the DevTools browser as
// CloseBrowser does; the next Show makes a new one.
TEST_F(CefDevToolsTest, CloseRunsTheNormalCloseAndTheNextShowMakesNewOnes) {
  Show();
  const int first = devtools_client_->browsers.at(0)->GetIdentifier();
  cef::testing::PumpUntilIdle();
  devtools_log_.clear();
  // HasDevTools turns false before pumping, while the close itself runs on the queue.
  host_->CloseDevTools();
  EXPECT_FALSE(host_->HasDevTools());
  cef::testing::PumpUntilIdle();
  // DoClose false: WM_CLOSE to its top-level window, which goes.
  EXPECT_EQ((Log{"do close", "before close, window gone"}), devtools_log_);
  EXPECT_EQ((std::vector<int>{inspected_}), cef::testing::OpenBrowsers());
  host_->CloseDevTools();  // none open: nothing
  cef::testing::PumpUntilIdle();

  Show(CefPoint(7, 8));
  ASSERT_EQ(2u, devtools_client_->browsers.size());
  const int second = devtools_client_->browsers.at(1)->GetIdentifier();
  EXPECT_NE(first, second);
  // The records keep the first show, so the text lists two made entries, the second with its
  // point.
  EXPECT_EQ("made " + std::to_string(first) + "; made " + std::to_string(second) + " at 7,8; ", Shows(inspected_));
  cef::testing::PumpUntilIdle();
}

// DevTools whose window goes are no longer open; those of a browser that
// goes are closed with it.
TEST_F(CefDevToolsTest, TheLinkEndsWithEitherBrowser) {
  Show();
  const int first = devtools_client_->browsers.at(0)->GetIdentifier();
  // Destroying the DevTools browser ends the link, so the host no longer reports DevTools.
  cef::testing::DestroyBrowser(first);
  cef::testing::PumpUntilIdle();
  EXPECT_FALSE(host_->HasDevTools());

  Show();
  cef::testing::PumpUntilIdle();
  devtools_log_.clear();
  // Destroying the inspected browser closes its DevTools through the normal DoClose path, after
  // which no browser is open.
  cef::testing::DestroyBrowser(inspected_);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"do close", "before close, window gone"}), devtools_log_);
  EXPECT_TRUE(cef::testing::OpenBrowsers().empty());
}

// From another thread both calls run on the UI queue.
TEST_F(CefDevToolsTest, CallsFromOtherThreadsRunOnTheUiQueue) {
  // Posted to the IO thread: nothing is made until pumping runs the task and the UI work it leads
  // to.
  CefPostTask(TID_IO, base::Bind([](CefDevToolsTest* test) { test->Show(CefPoint(1, 2)); }, this));
  EXPECT_EQ(0u, devtools_client_->browsers.size());
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(1u, devtools_client_->browsers.size());
  EXPECT_TRUE(host_->HasDevTools());
  CefPostTask(TID_IO, base::Bind([](CefBrowserHost* host) { host->CloseDevTools(); }, host_.get()));
  // Still open right after posting; the close takes effect only after pumping.
  EXPECT_TRUE(host_->HasDevTools());
  cef::testing::PumpUntilIdle();
  EXPECT_FALSE(host_->HasDevTools());
  EXPECT_EQ((std::vector<int>{inspected_}), cef::testing::OpenBrowsers());
}

// CEF's own items for what was clicked; without a handler the menu shows
// as prepared, and an empty one is not shown.
TEST(CefContextMenuTest, TheModelIsPrefilledByWhatWasClicked) {
  // Uses its own CEF scope and client, outside the browser fixture.
  cef::testing::ScopedCef cef;
  Log log;
  CefRefPtr<LoggingClient> client = new LoggingClient(&log);
  const int id = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://a.example/", client);
  struct Case {
    const char* name;
    int flags;
    std::optional<std::vector<int>> shown;
  };
  const std::vector<int> edit = {MENU_ID_UNDO,   MENU_ID_REDO,   -1, MENU_ID_CUT, MENU_ID_COPY,
                                 MENU_ID_PASTE, MENU_ID_DELETE, -1, MENU_ID_SELECT_ALL};
  const std::vector<int> page = {MENU_ID_BACK, MENU_ID_FORWARD, -1, MENU_ID_PRINT, MENU_ID_VIEW_SOURCE};
  // Link only and media only get no shown menu, because the prepared model stays empty for them.
  const Case cases[] = {
      {"page", CM_TYPEFLAG_PAGE, page},
      {"frame", CM_TYPEFLAG_FRAME, page},
      {"page and selection", CM_TYPEFLAG_PAGE | CM_TYPEFLAG_SELECTION, std::vector<int>{MENU_ID_COPY}},
      {"editable with selection", CM_TYPEFLAG_PAGE | CM_TYPEFLAG_EDITABLE | CM_TYPEFLAG_SELECTION, edit},
      {"link only", CM_TYPEFLAG_LINK, std::nullopt},
      {"media only", CM_TYPEFLAG_MEDIA, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cef::testing::RightClick(id, c.flags, 5, 6);
    cef::testing::PumpUntilIdle();
    auto shown = cef::testing::ShownMenu(id);
    ASSERT_EQ(c.shown.has_value(), shown.has_value());
    if (!shown) continue;
    std::vector<int> ids;
    for (const auto& item : *shown) ids.push_back(item.command_id);
    EXPECT_EQ(*c.shown, ids);
  }
  // No menu is open after the loop, whose last case showed none, so choosing gives nullopt.
  EXPECT_EQ(std::nullopt, cef::testing::ChooseMenuCommand(id, MENU_ID_BACK));  // no menu is shown

  cef::testing::RightClick(id, CM_TYPEFLAG_PAGE, 5, 6);
  cef::testing::PumpUntilIdle();
  // The page menu is shown and Back is not handled; the menu closes after a choice, so a second
  // choice gives nullopt.
  EXPECT_EQ(std::optional<bool>(false), cef::testing::ChooseMenuCommand(id, MENU_ID_BACK));  // not handled
  EXPECT_EQ(std::nullopt, cef::testing::ChooseMenuCommand(id, MENU_ID_BACK));  // the menu closed
}

TEST(CefRequestContextTest, ContextsWithOneCachePathShareOneStorage) {
  CefSettings settings;
  CefString(&settings.cache_path) = "/tmp/cache/global";
  cef::testing::ScopedCef cef(nullptr, settings);
  auto global = CefRequestContext::GetGlobalContext();
  // Each call to GetGlobalContext gives the same context.
  EXPECT_TRUE(global->IsSame(CefRequestContext::GetGlobalContext()));
  EXPECT_EQ(CefString("/tmp/cache/global"), global->GetCachePath());

  CefRequestContextSettings same;
  CefString(&same.cache_path) = "/tmp/cache/global";
  CefRequestContextSettings other;
  CefString(&other.cache_path) = "/tmp/cache/other";
  auto shared = CefRequestContext::CreateContext(same, nullptr);
  auto own = CefRequestContext::CreateContext(other, nullptr);
  auto memory1 = CefRequestContext::CreateContext(CefRequestContextSettings(), nullptr);
  auto memory2 = CefRequestContext::CreateContext(CefRequestContextSettings(), nullptr);
  EXPECT_FALSE(shared->IsGlobal());
  EXPECT_FALSE(shared->IsSame(global));
  // A context with the global cache path is a separate, non-global object that shares the global's
  // storage; another path gets its own storage, and two contexts without a path do not share.
  EXPECT_TRUE(shared->IsSharingWith(global));
  EXPECT_EQ(cef::testing::StorageOf(global), cef::testing::StorageOf(shared));
  EXPECT_NE(cef::testing::StorageOf(global), cef::testing::StorageOf(own));
  EXPECT_FALSE(memory1->IsSharingWith(memory2));
  EXPECT_EQ(CefString("/tmp/cache/other"), own->GetCachePath());
}

TEST(CefShutdownTest, BrowsersStillOpenAreReported) {
  cef::testing::ScopedCef cef;
  const int render = cef::testing::StartRenderProcess(nullptr);
  // This browser is never closed, while the second one is destroyed and pumped before shutdown, so
  // only the first address is reported.
  cef::testing::CreateBrowser(render, "https://open.example/");
  const int closed = cef::testing::CreateBrowser(render, "https://closed.example/");
  cef::testing::DestroyBrowser(closed);
  cef::testing::PumpUntilIdle();
  CefShutdown();
  EXPECT_EQ((std::vector<std::string>{"https://open.example/"}), cef::testing::BrowsersLeftAtShutdown());
}

TEST(CefShutdownTest, TheObserverRunsWhileCefStillRunsAndOnlyForARunningCef) {
  std::vector<bool> running_at_calls;
  {
    cef::testing::ScopedCef cef;
    // Records whether the observer runs on the UI thread, which the test takes as CEF still
    // running; the expected single entry shows it ran once.
    cef::testing::OnShutdown([&] { running_at_calls.push_back(CefCurrentlyOn(TID_UI)); });
    CefShutdown();
    CefShutdown();  // stopped already: no call
  }
  EXPECT_EQ(running_at_calls, std::vector<bool>{true});
}

}  // namespace
