/*
 * Drives ClientHandler through the scripted CEF of cef::testing and checks what reaches the
 * delegate, the page, the disk and the operating system. Each fixture starts CEF with a command
 * line and makes a fresh handler; XDG_DATA_HOME points into a temp folder. CreateBrowser opens a
 * real child browser under a host window and pumps the queues until idle. RecordingDelegate and
 * the host window proc both write into one shared Log, so tests compare an exact sequence of
 * reports. The router, menu and certificate fixtures add a query-handling subclass, an ini writer
 * and a three-certificate chain.
 */
#include "browser/client_handler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "RecordingDelegate.h"
#include "TestCertificates.h"
#include "app/MainContext.h"
#include "base/HeldSecrets.h"
#include "browser/error_page.h"
#include "browser/zel_handler.h"
#include "cef/testing/certificate_driver.h"
#include "cef/testing/cef_driver.h"
#include "renderer/client_app_renderer.h"
#include "services/ServiceUrls.h"
#include "include/base/cef_bind.h"
#include "include/cef_task.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_closure_task.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

using client::ClientHandler;
using Log = std::vector<std::string>;

// Logs every report with whether it came on the UI thread.
class RecordingDelegate : public HandlerDelegate {
 public:
  // The log is borrowed, not owned. The fixture declares log_ before delegate_, so the log is
  // built first and destroyed last.
  explicit RecordingDelegate(Log* log) : log_(log) {}

  // Ids come from GetIdentifier, so the first browser of a fresh CEF shows as "created 1" in the
  // expected logs below.
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override { Add("created " + Id(browser)); }
  void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override { Add("closing " + Id(browser)); }
  void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override { Add("closed " + Id(browser)); }
  void OnBeforeDownload(CefRefPtr<CefBrowser>,
                        CefRefPtr<CefDownloadItem>,
                        const CefString&,
                        CefRefPtr<CefBeforeDownloadCallback>) override {
    Add("before download");
  }
  // The full path is logged so the download test can tell which of its downloads completed.
  void OnDownloadComplete(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, CefRefPtr<CefDownloadItemCallback>) override {
    Add("download complete " + item->GetFullPath().ToString());
  }
  void OnSetTitle(std::string title) override { Add("title " + title); }
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override { Add("focus " + Id(browser)); }
  void OnOpenUrl(const CefString& url) override { Add("open " + url.ToString()); }

 private:
  static std::string Id(CefRefPtr<CefBrowser> browser) { return std::to_string(browser->GetIdentifier()); }
  // The suffix lets exact log comparisons prove UI-thread delivery: a report made on any other
  // thread no longer matches its expected entry.
  void Add(const std::string& entry) { log_->push_back(entry + (CefCurrentlyOn(TID_UI) ? "" : " (not on UI)")); }
  Log* log_;
};

// Opens what the handler keeps to itself.
class InspectedHandler : public ClientHandler {
 public:
  using ClientHandler::ClientHandler;
  // Set from the renderer's focused-node message; the process-message test flips it both ways.
  bool focused_node_editable() const { return m_focusedNodeEditable; }
  // The close and router tests expect 1 while their browser is open and 0 after it closes.
  int browser_count() const { return m_browserCount; }
};

// The fixture stores &log_ in GWLP_USERDATA only after CreateWindowExW returns. Messages sent
// during creation find null and only go to DefWindowProcW.
LRESULT CALLBACK LoggingHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Only WM_CLOSE is logged, which lets the close test place it between the handler's closing and
  // closed reports. DefWindowProcW then destroys the window.
  if (message == WM_CLOSE)
    if (auto* log = reinterpret_cast<Log*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) log->push_back("host WM_CLOSE");
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class ClientHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartCef(L"Client"); }
  // CEF state and the CMainContext singleton are both process-wide, so each test clears them for
  // the next one.
  void TearDown() override {
    cef::testing::ResetCef();
    CMainContext::DeleteInstance();
  }

  // Can be called more than once in a test. ResetCef drops the previous CEF so a new command line
  // takes effect, and handler_ is replaced by a handler built from the current start_url_. A test
  // that changes start_url_ must call this afterwards, as the crash test does.
  void StartCef(const std::wstring& command_line) {
    cef::testing::ResetCef();
    cef::testing::SetProcessCommandLine(command_line);
    // ASSERT_TRUE in a void helper returns only from this helper; the calling test goes on.
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    handler_ = new InspectedHandler(&delegate_, start_url_);
    // The download folder is set after initialization, so the save-dialog test sees proposed paths
    // under dir_/downloads.
    cef::testing::SetDownloadFolder(dir_.Path("downloads"));
  }

  // A browser of the handler made by the program's own CreateBrowser, as a
  // child of a host window that logs WM_CLOSE; pumped.
  CefRefPtr<CefBrowser> CreateBrowser(const std::string& url, CefRefPtr<ClientHandler> handler = nullptr) {
    // Registration repeats on every call. After the first call the class already exists, that call
    // fails, and CreateWindowExW uses the existing class.
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = LoggingHostProc;
    window_class.lpszClassName = L"HandlerTestHost";
    RegisterClassExW(&window_class);
    // host_ keeps only the newest host window, which is the one the close test checks with
    // IsWindow.
    host_ = CreateWindowExW(0, L"HandlerTestHost", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    SetWindowLongPtrW(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log_));
    CefWindowInfo info;
    info.SetAsChild(host_, RECT{0, 0, 400, 300});
    // A null handler argument means the fixture's handler_; the router and workbench tests pass
    // their own handler here.
    CefBrowserHost::CreateBrowser(info, handler ? handler : handler_.get(), url, CefBrowserSettings(), nullptr);
    cef::testing::PumpUntilIdle();
    // The newest open browser is taken as the one just made. The result is null when creation
    // failed, which the tests guard with ASSERT_NE.
    std::vector<int> open = cef::testing::OpenBrowsers();
    return open.empty() ? nullptr : cef::testing::BrowserSide(open.back());
  }

  std::string ConsoleLog() const { return dir_.Path("data/Kestrel/ZEL/log/console.log"); }

  // Members are built in declaration order. dir_ must exist before data_home_ takes a path inside
  // it, and log_ before delegate_ takes its address.
  win32::testing::TempDir dir_;
  // For the fixture's life the handler's data folder, its ini and its console log all live under
  // dir_/data.
  win32::testing::EnvScope data_home_{"XDG_DATA_HOME", dir_.Path("data").c_str()};
  Log log_;
  RecordingDelegate delegate_{&log_};
  std::string start_url_ = "https://zel.example/start";
  // Declared after delegate_, so this reference is dropped before the delegate it points to is
  // destroyed.
  CefRefPtr<InspectedHandler> handler_;
  HWND host_ = nullptr;
};

TEST_F(ClientHandlerTest, ItIsEveryHandlerOfItsBrowser) {
  // Every CEF handler getter returns the handler itself, so this one object receives all browser
  // callbacks.
  EXPECT_EQ(handler_.get(), handler_->GetLifeSpanHandler().get());
  EXPECT_EQ(handler_.get(), handler_->GetLoadHandler().get());
  EXPECT_EQ(handler_.get(), handler_->GetRequestHandler().get());
  EXPECT_EQ(handler_.get(), handler_->GetDisplayHandler().get());
  EXPECT_EQ(handler_.get(), handler_->GetContextMenuHandler().get());
  EXPECT_EQ(handler_.get(), handler_->GetFocusHandler().get());
  EXPECT_EQ(start_url_, handler_->GetStartUrl());
  // A main context instance must exist once SetUp has run.
  EXPECT_NE(nullptr, CMainContext::GetInstance());
}

// DoClose tells the window, then the host window gets WM_CLOSE, which ends
// it with the browser's window inside.
TEST_F(ClientHandlerTest, CloseReportsClosingThenTheHostGetsWmClose) {
  auto browser = CreateBrowser(start_url_);
  ASSERT_NE(nullptr, browser);
  EXPECT_EQ(1, handler_->browser_count());
  // Force-closing skips the page's unload handling, so one pump runs the whole close sequence.
  browser->GetHost()->CloseBrowser(true);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"created 1", "closing 1", "host WM_CLOSE", "closed 1"}), log_);
  EXPECT_FALSE(IsWindow(host_));
  EXPECT_EQ(0, handler_->browser_count());
}

// Both reports are posted to the IO thread and the handler must move them to the UI thread.
// Otherwise RecordingDelegate would add " (not on UI)" and break the exact match.
TEST_F(ClientHandlerTest, ReportsFromTheIoQueueReachTheDelegateOnTheUiQueue) {
  auto browser = CreateBrowser(start_url_);
  // Drops the "created 1" entry from CreateBrowser, so only the reposted reports remain.
  log_.clear();
  // base::Bind needs a CefRefPtr of the base class to bind ClientHandler's member pointers.
  CefRefPtr<ClientHandler> handler = handler_.get();
  CefPostTask(TID_IO, base::Bind(&ClientHandler::ReportBrowserCreated, handler, browser));
  CefPostTask(TID_IO, base::Bind(&ClientHandler::PostOpenUrl, handler, CefString("https://outside.example/")));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"created 1", "open https://outside.example/"}), log_);
}

// Answers nothing; the quota request only needs a callback to hold.
class SilentRequestCallback : public CefRequestCallback {
 public:
  void Continue(bool) override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(SilentRequestCallback);
};

// Every callback first checks the thread CEF calls it on (the UI thread, the
// IO thread for the quota request); a debug or sanitizer build stops at a
// call on another queue.
TEST_F(ClientHandlerTest, CallbacksOnTheWrongQueueAbort) {
#if defined(NDEBUG) && !defined(DCHECK_ALWAYS_ON)
  // Release builds without DCHECK_ALWAYS_ON compile the thread checks out, so nothing would abort.
  GTEST_SKIP() << "thread checks are off in this build";
#endif
  // The threadsafe style re-runs the test binary for each death case instead of forking a process
  // whose CEF threads are already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using Call = std::function<void(ClientHandler&, CefRefPtr<CefBrowser>)>;
  // Each case posts its call to the queue the handler does not expect for that callback.
  const struct {
    const char* name;
    CefThreadId queue;
    Call call;
  } cases[] = {
      {"OnBeforePopup on IO", TID_IO,
       [](ClientHandler& h, CefRefPtr<CefBrowser> b) {
         CefWindowInfo info;
         CefRefPtr<CefClient> client;
         CefBrowserSettings settings;
         // client and settings are out parameters the popup call may fill; they only need to exist
         // for the call.
         h.OnBeforePopup(b, b->GetMainFrame(), "https://popup.example/", "", WOD_NEW_POPUP, true, CefPopupFeatures(),
                         info, client, settings, nullptr);
       }},
      {"OnAfterCreated on IO", TID_IO, [](ClientHandler& h, CefRefPtr<CefBrowser> b) { h.OnAfterCreated(b); }},
      {"OnTitleChange on IO", TID_IO, [](ClientHandler& h, CefRefPtr<CefBrowser> b) { h.OnTitleChange(b, "t"); }},
      {"OnLoadError on IO", TID_IO,
       [](ClientHandler& h, CefRefPtr<CefBrowser> b) {
         h.OnLoadError(b, b->GetMainFrame(), ERR_ABORTED, "aborted", "https://a.example/");
       }},
      {"OnQuotaRequest on UI", TID_UI,
       [](ClientHandler& h, CefRefPtr<CefBrowser> b) {
         // The ref-counted callback only has to be a non-null object the handler can hold.
         h.OnQuotaRequest(b, "https://a.example/", 1, new SilentRequestCallback());
       }},
  };
  // One browser serves all cases. Each death case runs in a separate child process, so the abort
  // never reaches this one.
  auto browser = CreateBrowser(start_url_);
  ASSERT_NE(nullptr, browser);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case and the browser are captured by reference. They stay alive for the task because the
    // pump drains it before run() returns.
    const auto run = [&] {
      // base::Bind takes a captureless lambda, so the case's std::function is bound by pointer,
      // together with the handler and the browser.
      CefPostTask(c.queue, base::Bind([](const Call* call, ClientHandler* h, CefRefPtr<CefBrowser> b) { (*call)(*h, b); },
                                      &c.call, handler_.get(), browser));
      cef::testing::PumpUntilIdle();
    };
    // The test program keeps stderr to itself, so the check's message is not
    // matched: the abort is.
    EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGABRT), "");
  }
}

TEST_F(ClientHandlerTest, TitleAndFocusReachTheDelegate) {
  auto browser = CreateBrowser(start_url_);
  log_.clear();
  // The title is a non-ASCII UTF-8 byte string that the delegate must receive unchanged.
  cef::testing::ChangeTitle(browser->GetIdentifier(), "\xE6\xA0\x87\xE9\xA2\x98");  // UTF-8
  cef::testing::GiveFocus(browser->GetIdentifier());
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"title \xE6\xA0\x87\xE9\xA2\x98", "focus 1"}), log_);
  // OnAutoResize returns true, telling CEF the resize was handled.
  EXPECT_TRUE(handler_->OnAutoResize(browser, CefSize(10, 10)));
}

// The plain handler lets the user save under the suggested name and tells
// the window of each download that completes, and of no other.
TEST_F(ClientHandlerTest, DownloadsGoThroughTheSaveDialogAndOnlyCompletionsAreReported) {
  auto browser = CreateBrowser(start_url_);
  const int id = browser->GetIdentifier();
  EXPECT_EQ(handler_.get(), handler_->GetDownloadHandler().get());
  log_.clear();
  // Three downloads, one per outcome: saved, refused in the dialog, and aimed at a folder that
  // does not exist.
  const uint32 saved = cef::testing::StartDownload(id, "https://zel.example/a", "A", "report.pdf");
  const uint32 refused = cef::testing::StartDownload(id, "https://zel.example/b", "B", "b.pdf");
  const uint32 broken = cef::testing::StartDownload(id, "https://zel.example/c", "C", "c.pdf");
  cef::testing::PumpUntilIdle();
  // All three must wait at the save dialog, because the handler asks the user instead of saving
  // silently.
  for (uint32 download : {saved, refused, broken}) {
    EXPECT_EQ(cef::testing::DownloadState::kSaveDialog, cef::testing::Download(download)->state);
  }
  // The proposed path is the download folder plus the suggested name.
  EXPECT_EQ(dir_.Path("downloads/report.pdf"), cef::testing::Download(saved)->proposed_path);
  cef::testing::AnswerSaveDialog(saved, dir_.Path("report.pdf"));
  // nullopt plays the user cancelling the dialog.
  cef::testing::AnswerSaveDialog(refused, std::nullopt);
  cef::testing::AnswerSaveDialog(broken, dir_.Path("missing/c.pdf"));
  cef::testing::PumpUntilIdle();
  // Only the completed download is reported; the cancelled and interrupted ones add nothing to the
  // log.
  EXPECT_EQ((Log{"download complete " + dir_.Path("report.pdf")}), log_);
  EXPECT_EQ(cef::testing::DownloadState::kCanceled, cef::testing::Download(refused)->state);
  EXPECT_EQ(cef::testing::DownloadState::kInterrupted, cef::testing::Download(broken)->state);
}

TEST_F(ClientHandlerTest, TheCursorSwitchDisablesCursorChangesOfEveryBrowser) {
  EXPECT_FALSE(CreateBrowser(start_url_)->GetHost()->IsMouseCursorChangeDisabled());
  // The restart resets CEF with the switch and replaces handler_. The browser made after it
  // reports cursor changes disabled.
  StartCef(L"Client --mouse-cursor-change-disabled");
  EXPECT_TRUE(CreateBrowser(start_url_)->GetHost()->IsMouseCursorChangeDisabled());
}

TEST_F(ClientHandlerTest, TheFocusedNodeMessageIsStoredOthersAreNotHandled) {
  auto browser = CreateBrowser(start_url_);
  // The name is matched with its exact case, and argument 0 carries whether the focused node is
  // editable.
  auto focus = CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged");
  focus->GetArgumentList()->SetBool(0, true);
  EXPECT_TRUE(handler_->OnProcessMessageReceived(browser, PID_RENDERER, focus));
  EXPECT_TRUE(handler_->focused_node_editable());
  focus->GetArgumentList()->SetBool(0, false);
  EXPECT_TRUE(handler_->OnProcessMessageReceived(browser, PID_RENDERER, focus));
  EXPECT_FALSE(handler_->focused_node_editable());
  // Unknown names, and the known name in other case, return false so other handlers may take them.
  EXPECT_FALSE(handler_->OnProcessMessageReceived(browser, PID_RENDERER, CefProcessMessage::Create("OnContextCreated")));
  EXPECT_FALSE(handler_->OnProcessMessageReceived(
      browser, PID_RENDERER, CefProcessMessage::Create("clientrenderer.focusednodechanged")));
}

TEST_F(ClientHandlerTest, QuotaUpTo20MiBIsGranted) {
  auto browser = CreateBrowser(start_url_);
  // 20971520 is 20 × 1048576, exactly 20 MiB; the second request is one byte over.
  const int exact = cef::testing::RequestQuota(browser->GetIdentifier(), "https://zel.example/", 20971520);
  const int more = cef::testing::RequestQuota(browser->GetIdentifier(), "https://zel.example/", 20971521);
  cef::testing::PumpUntilIdle();
  // Both requests count as handled: the handler answers each one, granting up to the limit and
  // denying above it.
  EXPECT_TRUE(cef::testing::QuotaAnswer(exact).handled);
  EXPECT_EQ(std::optional<bool>(true), cef::testing::QuotaAnswer(exact).allowed);
  EXPECT_TRUE(cef::testing::QuotaAnswer(more).handled);
  EXPECT_EQ(std::optional<bool>(false), cef::testing::QuotaAnswer(more).allowed);
}

TEST_F(ClientHandlerTest, OnlySpotifyAddressesGoToTheOperatingSystem) {
  auto browser = CreateBrowser(start_url_);
  // The accepted scheme in lowercase, a mail address, and the accepted scheme with a capital first
  // letter. Only the first is passed on, so the scheme check is case-sensitive.
  for (const char* url : {"spotify:track:1", "mailto:a@example.com", "Spotify:track:2"})
    cef::testing::OpenExternalUrl(browser->GetIdentifier(), url);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"spotify:track:1"}), cef::testing::OsOpenedUrls());
}

// After a render crash the start page is loaded again unless the browser is
// still on it (compared without case) or there is nothing to load.
TEST_F(ClientHandlerTest, ACrashReloadsTheStartPageOnlyWhenTheBrowserLeftIt) {
  struct Case {
    const char* name;
    std::string start_url;
    std::string current_url;
    bool reloads;
  };
  const Case cases[] = {
      {"on the start page", "https://zel.example/start", "https://zel.example/start?tab=2", false},
      {"elsewhere", "https://zel.example/start", "https://other.example/", true},
      {"case differences", "https://ZEL.example/Start", "HTTPS://zel.EXAMPLE/start/inner", false},
      {"crash page as start", "chrome://crash", "https://other.example/", false},
      {"empty start URL", "", "https://other.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // start_url_ must change before StartCef, which builds the new handler from it.
    start_url_ = c.start_url;
    StartCef(L"Client");
    auto browser = CreateBrowser(c.current_url);
    ASSERT_NE(nullptr, browser);
    const int id = browser->GetIdentifier();
    // The render process id before the crash. A reload brings a new process, so a changed id means
    // the start page was loaded again.
    const int render = cef::testing::RenderProcessOf(id);
    cef::testing::CrashRenderProcess(id);
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(c.reloads, cef::testing::RenderProcessOf(id) != render);  // a new page starts a new process
    // Without a reload the frame keeps the address it crashed on.
    EXPECT_EQ(c.reloads ? c.start_url : c.current_url, browser->GetMainFrame()->GetURL().ToString());
  }
}

// Answers "ping" with "pong", keeps "hold" open, logs cancels and tells
// when it is deleted.
class PingQueryHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  // deleted_ and log_ point into the test's handler and fixture and are not owned. The destructor
  // sets the flag so the test can see the query handler go.
  PingQueryHandler(bool* deleted, Log* log) : deleted_(deleted), log_(log) {}
  ~PingQueryHandler() override { *deleted_ = true; }
  bool OnQuery(CefRefPtr<CefBrowser>,
               CefRefPtr<CefFrame>,
               int64,
               const CefString& request,
               bool,
               CefRefPtr<Callback> callback) override {
    // Returning true without calling the callback keeps the query open, so only a cancel can end
    // it.
    if (request == "hold") return true;
    // Returning false lets the router fail the query itself, with the "-1 The query has been
    // canceled" answer the router test expects.
    if (request != "ping") return false;
    callback->Success("pong");
    return true;
  }
  void OnQueryCanceled(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64) override { log_->push_back("canceled"); }

 private:
  bool* deleted_;
  Log* log_;
};

class PingHandler : public InspectedHandler {
 public:
  PingHandler(HandlerDelegate* delegate, const std::string& start_url, Log* log)
      : InspectedHandler(delegate, start_url), log_(log) {}
  // Counting the calls shows they happen once, with the first browser. m_queryHandlers takes the
  // raw pointer, and the test learns of its deletion through deleted.
  void CreateQueryHandlers() override {
    ++created;
    m_queryHandlers.insert(new PingQueryHandler(&deleted, log_));
  }
  size_t log_size() const { return log_->size(); }
  int created = 0;
  bool deleted = false;

 private:
  Log* log_;
};

class ClientHandlerRouterTest : public ClientHandlerTest {
 protected:
  // Replaces the base SetUp: Restart runs StartCef itself and then installs the render side.
  void SetUp() override { Restart(); }
  // CEF anew, with the router's render side in every render process.
  void Restart() {
    StartCef(L"Client");
    cef::testing::SetRenderProcessApp(new common::ClientAppRenderer(common::ClientAppRenderer::DelegateSet{}));
    // A new PingHandler on each restart, sharing delegate_ and log_ with the fixture. Browsers get
    // it through CreateBrowser's handler argument.
    ping_ = new PingHandler(&delegate_, start_url_, &log_);
  }
  CefRefPtr<PingHandler> ping_;
};

// The router and the subclass's query handlers come with the first browser
// and go with the last.
TEST_F(ClientHandlerRouterTest, QueryHandlersLiveFromTheFirstBrowserToTheLast) {
  EXPECT_EQ(0, ping_->created);
  auto browser = CreateBrowser(start_url_, ping_.get());
  ASSERT_NE(nullptr, browser);
  EXPECT_EQ(1, ping_->created);

  // The unknown request checks the router's failure path beside the answered one.
  auto ping = cef::testing::QueryFromPage(browser->GetIdentifier(), "ping");
  auto other = cef::testing::QueryFromPage(browser->GetIdentifier(), "other");
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"success pong"}), *ping.answers);
  EXPECT_EQ((Log{"failure -1 The query has been canceled"}), *other.answers);
  EXPECT_FALSE(ping_->deleted);

  browser->GetHost()->CloseBrowser(true);
  cef::testing::PumpUntilIdle();
  // Closing the only browser deletes the query handler and brings the browser count back to 0.
  EXPECT_TRUE(ping_->deleted);
  EXPECT_EQ(0, ping_->browser_count());
}

// An open query ends with the page that made it: a main-frame navigation, a
// render crash or the page's own cancel; the page hears nothing.
TEST_F(ClientHandlerRouterTest, OpenQueriesEndWithTheirPage) {
  struct Case {
    const char* name;
    std::function<void(int browser, const cef::testing::PageQuery& query)> end;
  };
  // A reference to the member, so each lambda sees the PingHandler that Restart made for the
  // current iteration, not the first one.
  CefRefPtr<PingHandler>& handler = ping_;
  const Case cases[] = {
      {"navigation", [](int browser, auto&) { cef::testing::Navigate(browser, "https://zel.example/next"); }},
      // The router hears of it at once, before the render process has left the page.
      {"main frame about to navigate",
       [&handler](int browser, auto&) {
         auto side = cef::testing::BrowserSide(browser);
         // OnBeforeBrowse returns false and lets the navigation go on, yet the cancel is already
         // logged when it returns.
         EXPECT_FALSE(handler->OnBeforeBrowse(side, side->GetMainFrame(), CefRequest::Create(), false, false));
         EXPECT_EQ(1u, handler->log_size());
       }},
      {"render crash", [](int browser, auto&) { cef::testing::CrashRenderProcess(browser); }},
      {"page cancel", [](int browser, auto& query) { cef::testing::CancelQueryFromPage(browser, query); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh CEF and handler per case, so a crash or navigation in one case leaves nothing for
    // the next.
    Restart();
    auto browser = CreateBrowser(start_url_, ping_.get());
    ASSERT_NE(nullptr, browser);
    // true marks the query persistent; "hold" keeps it open with no answer.
    auto query = cef::testing::QueryFromPage(browser->GetIdentifier(), "hold", true);
    cef::testing::PumpUntilIdle();
    // A nonzero id shows the router registered the query before it is ended.
    ASSERT_NE(0, query.id());
    log_.clear();
    c.end(browser->GetIdentifier(), query);
    cef::testing::PumpUntilIdle();
    // Each way of ending logs exactly one cancel, and the page receives neither a success nor a
    // failure.
    EXPECT_EQ((Log{"canceled"}), log_);
    EXPECT_TRUE(query.answers->empty());
  }
}

// Navigation is never cancelled.
TEST_F(ClientHandlerTest, PagesNavigate) {
  auto browser = CreateBrowser(start_url_);
  cef::testing::Navigate(browser->GetIdentifier(), "https://zel.example/next");
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(CefString("https://zel.example/next"), browser->GetMainFrame()->GetURL());
}

class ClientHandlerMenuTest : public ClientHandlerTest {
 protected:
  // A null value writes only the section header with no devtool key. The file lands under the data
  // folder the handler reads.
  void WriteDevtool(const char* value) {
    std::string ini = "[ZEL]\n";
    if (value) ini += std::string("devtool=") + value + "\n";
    dir_.WriteFile("data/Kestrel/ZEL/zel.ini", ini);
  }
};

// Menus keep CEF's items only on selections and editable fields; the
// DevTools entries come with "devtool" 1 on pages and frames.
TEST_F(ClientHandlerMenuTest, MenusByDevtoolSettingAndWhatWasClicked) {
  // The handler's own command ids, with -1 as a separator; their labels are checked below.
  const std::vector<int> devtools = {26500, 26501, -1, 26502};
  const std::vector<int> copy = {MENU_ID_COPY};
  std::vector<int> copy_then_devtools = copy;
  copy_then_devtools.push_back(-1);
  copy_then_devtools.insert(copy_then_devtools.end(), devtools.begin(), devtools.end());
  const std::vector<int> edit = {MENU_ID_UNDO,   MENU_ID_REDO,   -1, MENU_ID_CUT, MENU_ID_COPY,
                                 MENU_ID_PASTE, MENU_ID_DELETE, -1, MENU_ID_SELECT_ALL};
  std::vector<int> edit_then_devtools = edit;
  edit_then_devtools.push_back(-1);
  edit_then_devtools.insert(edit_then_devtools.end(), devtools.begin(), devtools.end());
  const int page_selection = CM_TYPEFLAG_PAGE | CM_TYPEFLAG_SELECTION;
  const int page_editable = CM_TYPEFLAG_PAGE | CM_TYPEFLAG_EDITABLE;
  struct Case {
    const char* devtool;  // null: no key
    int flags;
    std::optional<std::vector<int>> shown;
  };
  // Only devtool "1" adds the DevTools entries; a missing key, "0" and "2" act alike. Plain pages
  // and frames get a menu only with DevTools, and links get none. Selections keep Copy and
  // editable fields keep the edit items, with the DevTools block after a separator.
  const Case cases[] = {
      {nullptr, CM_TYPEFLAG_PAGE, std::nullopt},
      {"0", CM_TYPEFLAG_PAGE, std::nullopt},
      {"2", CM_TYPEFLAG_PAGE, std::nullopt},
      {"2", page_editable, edit},
      {nullptr, page_selection, copy},
      {"1", page_selection, copy_then_devtools},
      {"1", CM_TYPEFLAG_LINK, std::nullopt},
      {"1", page_editable, edit_then_devtools},
      {"1", CM_TYPEFLAG_PAGE, devtools},
      {"1", CM_TYPEFLAG_FRAME, devtools},
  };
  auto browser = CreateBrowser(start_url_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.devtool ? c.devtool : "missing") + " flags " + std::to_string(c.flags));
    // The ini is rewritten before each click, so the handler must read the setting for each menu,
    // not once.
    WriteDevtool(c.devtool);
    cef::testing::RightClick(browser->GetIdentifier(), c.flags, 3, 4);
    cef::testing::PumpUntilIdle();
    auto shown = cef::testing::ShownMenu(browser->GetIdentifier());
    // nullopt means no menu was shown at all, which differs from an empty menu.
    ASSERT_EQ(c.shown.has_value(), shown.has_value());
    if (!shown) continue;
    std::vector<int> ids;
    for (const auto& item : *shown) ids.push_back(item.command_id);
    EXPECT_EQ(*c.shown, ids);
    if (ids == devtools) {
      EXPECT_EQ((std::vector<std::string>{"&Show DevTools", "Close DevTools", "", "Inspect Element"}),
                (std::vector<std::string>{(*shown)[0].label, (*shown)[1].label, (*shown)[2].label, (*shown)[3].label}));
    }
  }
}

TEST_F(ClientHandlerMenuTest, WithoutADataFolderNoDevToolsAreOffered) {
  WriteDevtool("1");
  auto browser = CreateBrowser(start_url_);
  dir_.WriteFile("blocked", "");
  // XDG_DATA_HOME now points below a file, so the data folder cannot exist and the ini written
  // above is out of reach.
  win32::testing::EnvScope blocked("XDG_DATA_HOME", dir_.Path("blocked/data").c_str());
  cef::testing::RightClick(browser->GetIdentifier(), CM_TYPEFLAG_PAGE, 3, 4);
  cef::testing::PumpUntilIdle();
  // With the setting unreadable, DevTools count as off and a plain page gets no menu.
  EXPECT_EQ(std::nullopt, cef::testing::ShownMenu(browser->GetIdentifier()));
}

// Without a browser manager nothing can host a popup or DevTools: the
// popup is cancelled and no DevTools open; other commands stay CEF's.
TEST_F(ClientHandlerMenuTest, WithoutABrowserManagerNothingIsHosted) {
  WriteDevtool("1");
  // The main context has no browser manager in these tests, so nothing can host a new window.
  ASSERT_EQ(nullptr, CMainContext::GetInstance()->m_pBrowserManager);
  auto browser = CreateBrowser(start_url_);
  const int id = browser->GetIdentifier();
  log_.clear();
  // The popup must be cancelled; afterwards only the original browser is open.
  cef::testing::OpenPopup(id, "https://popup.example/");
  cef::testing::PumpUntilIdle();
  for (int command : {26500, 26502, 26501, static_cast<int>(MENU_ID_COPY)}) {
    cef::testing::RightClick(id, CM_TYPEFLAG_PAGE, 3, 4);
    cef::testing::PumpUntilIdle();
    // DevTools commands report handled (true) even though nothing opens. MENU_ID_COPY is left to
    // CEF (false).
    EXPECT_EQ(std::optional<bool>(command != MENU_ID_COPY), cef::testing::ChooseMenuCommand(id, command)) << command;
    cef::testing::PumpUntilIdle();
  }
  EXPECT_EQ(std::vector<int>{id}, cef::testing::OpenBrowsers());
  EXPECT_TRUE(cef::testing::DevToolsShows(id).empty());
  // No delegate report at all: no popup browser was created or closed.
  EXPECT_TRUE(log_.empty());
}

// One console record as the handler writes it: four lines ending in CR LF, then a dashed
// separator.
std::string Record(const std::string& level, const std::string& message, const std::string& source, int line) {
  return "Level: " + level + "\r\nMessage: " + message + "\r\nSource: " + source + "\r\nLine: " +
         std::to_string(line) + "\r\n-----------------------\r\n";
}

// Each message appends one record; every line ends with CR LF.
TEST_F(ClientHandlerTest, ConsoleMessagesAppendRecords) {
  auto browser = CreateBrowser(start_url_);
  const int id = browser->GetIdentifier();
  // One message per severity; the expected records show them as Debug, Info, Warn and Error.
  cef::testing::ConsoleMessage(id, LOGSEVERITY_DEBUG, "first", "https://zel.example/a.js", 7);
  // A non-ASCII message must be written as the same UTF-8 bytes.
  cef::testing::ConsoleMessage(id, LOGSEVERITY_INFO, "\xE4\xBD\xA0\xE5\xA5\xBD", "https://zel.example/b.js", 0);
  cef::testing::ConsoleMessage(id, LOGSEVERITY_WARNING, "w", "s", 1);
  // A ticket query parameter in either field keeps its name but has its value replaced by ***;
  // other parameters stay as they are.
  cef::testing::ConsoleMessage(id, LOGSEVERITY_ERROR, "open https://zel.example/?ticket=SECRET1",
                               "https://zel.example/?a=1&ticket=SECRET2", 2);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(Record("Debug", "first", "https://zel.example/a.js", 7) +
                Record("Info", "\xE4\xBD\xA0\xE5\xA5\xBD", "https://zel.example/b.js", 0) + Record("Warn", "w", "s", 1) +
                Record("Error", "open https://zel.example/?ticket=***", "https://zel.example/?a=1&ticket=***", 2),
            win32::testing::ReadFileText(ConsoleLog()));
  EXPECT_FALSE(handler_->OnConsoleMessage(browser, LOGSEVERITY_INFO, "m", "s", 1));  // CEF's own handling goes on
}

// A page that writes the held ticket in a spelling no name rule knows.
TEST_F(ClientHandlerTest, ConsoleRecordsMaskTheHeldTicket) {
  // Hold registers a value to be masked wherever it appears in a record, even with no parameter
  // name before it.
  CHeldSecrets::Hold("C0ns0leTicket42");
  auto browser = CreateBrowser(start_url_);
  cef::testing::ConsoleMessage(browser->GetIdentifier(), LOGSEVERITY_INFO, "Authorization: Bearer C0ns0leTicket42",
                               "https://zel.example/a.js#C0ns0leTicket42", 3);
  cef::testing::PumpUntilIdle();
  // Both the message and the source's fragment lose the held value.
  EXPECT_EQ(Record("Info", "Authorization: Bearer ***", "https://zel.example/a.js#***", 3),
            win32::testing::ReadFileText(ConsoleLog()));
}

TEST_F(ClientHandlerTest, AConsoleLogThatCannotBeOpenedDropsTheMessage) {
  auto browser = CreateBrowser(start_url_);
  // A directory at the log's path makes opening the file fail.
  dir_.MakeDir("data/Kestrel/ZEL/log/console.log");
  // The failed write still returns false, and the directory is left in place.
  EXPECT_FALSE(handler_->OnConsoleMessage(browser, LOGSEVERITY_INFO, "lost", "s", 1));
  EXPECT_TRUE(std::filesystem::is_directory(ConsoleLog()));
}

// A log of 10 MiB or more moves to "console.log.1" (replacing an older one)
// before the next record.
TEST_F(ClientHandlerTest, TheConsoleLogRotatesAtTheCap) {
  auto browser = CreateBrowser(start_url_);
  // 10485759 is one byte under 10 × 1048576 = 10485760, so the first message is still appended to
  // this log.
  const std::string below(10485759, 'a');
  dir_.WriteFile("data/Kestrel/ZEL/log/console.log", below);
  dir_.WriteFile("data/Kestrel/ZEL/log/console.log.1", "older");
  handler_->OnConsoleMessage(browser, LOGSEVERITY_INFO, "m", "s", 1);
  EXPECT_EQ(below + Record("Info", "m", "s", 1), win32::testing::ReadFileText(ConsoleLog()));
  EXPECT_EQ("older", win32::testing::ReadFileText(ConsoleLog() + ".1"));

  // The log is now at or over the cap, so it replaces console.log.1 and the new log holds only
  // this record.
  handler_->OnConsoleMessage(browser, LOGSEVERITY_INFO, "n", "s", 2);
  EXPECT_EQ(Record("Info", "n", "s", 2), win32::testing::ReadFileText(ConsoleLog()));
  // console.log.1 holds exactly the old log's bytes: 10485759 plus one record.
  EXPECT_EQ(std::filesystem::file_size(ConsoleLog() + ".1"), 10485759 + Record("Info", "m", "s", 1).size());
}

// The page a data address carries, decoded back.
std::string DecodeDataPage(const std::string& uri) {
  // Percent-escapes are decoded first, then the base64 text. A non-data address comes back inside
  // the result, so a failed match shows it.
  const std::string prefix = "data:text/html;base64,";
  if (uri.rfind(prefix, 0) != 0) return "(not a data page: " + uri + ")";
  std::string base64;
  for (size_t i = prefix.size(); i < uri.size(); ++i) {
    // A '%' with fewer than two characters after it is kept as it is.
    if (uri[i] == '%' && i + 2 < uri.size()) {
      // For example "%2B" becomes '+'.
      base64 += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      base64 += uri[i];
    }
  }
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  // Each character adds 6 bits, and whenever 8 or more are buffered the top 8 form a byte. For
  // "QQ==", 'Q' is 16: the buffer becomes 16, then 16<<6|16 = 1040 with 12 bits, so (1040 >> 4) &
  // 0xFF = 65, 'A'. The padding then stops the loop.
  for (char c : base64) {
    if (c == '=') break;
    // Older bits shift out of the top of buffer, which loses nothing needed: at most 13 pending
    // bits are ever read.
    buffer = buffer << 6 | static_cast<unsigned>(kAlphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::string MainUrl(CefRefPtr<CefBrowser> browser) { return browser->GetMainFrame()->GetURL().ToString(); }

// The expected error page: the address twice (link target and text), the error line, and an
// optional extra part after <br/>.
std::string ErrorPage(const std::string& escaped_url, const std::string& error_line, const std::string& more = "") {
  return "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\"><h3>Page failed to load.</h3>"
         "URL: <a href=\"" + escaped_url + "\">" + escaped_url + "</a><br/>Error: " + error_line +
         (more.empty() ? "" : "<br/>" + more) + "</body></html>";
}

// A load error replaces the frame's content, except for aborted loads and
// unknown schemes on a "spotify:" page.
TEST_F(ClientHandlerTest, LoadErrorsShowTheErrorPage) {
  // Listed codes print their name and number; a code outside the list prints as UNKNOWN with its
  // number.
  const struct {
    const char* name;
    const char* page;
    cef_errorcode_t code;
    bool replaced;
    const char* error_line;
  } cases[] = {
      {"not resolved", "https://zel.example/a", ERR_NAME_NOT_RESOLVED, true, "ERR_NAME_NOT_RESOLVED (-105)"},
      {"aborted", "https://zel.example/a", ERR_ABORTED, false, ""},
      {"unknown scheme on spotify", "spotify:track:1", ERR_UNKNOWN_URL_SCHEME, false, ""},
      {"unknown scheme elsewhere", "https://zel.example/a", ERR_UNKNOWN_URL_SCHEME, true,
       "ERR_UNKNOWN_URL_SCHEME (-302)"},
      {"outside the list", "https://zel.example/a", static_cast<cef_errorcode_t>(-999), true, "UNKNOWN (-999)"},
      {"a listed certificate code", "https://zel.example/a", ERR_CERT_END, true, "ERR_CERT_END (-213)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new browser per case on the case's page, closed at the end of the iteration.
    auto browser = CreateBrowser(c.page);
    ASSERT_NE(nullptr, browser);
    // The error's text is carried into the page's extra part.
    cef::testing::FailLoad(browser->GetIdentifier(), c.code, "the error's text");
    cef::testing::PumpUntilIdle();
    if (c.replaced) {
      // The replaced page is a base64 data address, decoded back to HTML here.
      EXPECT_EQ(ErrorPage(c.page, c.error_line, "the error's text"), DecodeDataPage(MainUrl(browser)));
    } else {
      // Aborted loads, and unknown schemes on the accepted-scheme page, leave the address
      // untouched.
      EXPECT_EQ(c.page, MainUrl(browser));
    }
    browser->GetHost()->CloseBrowser(true);
    cef::testing::PumpUntilIdle();
  }
}

// The failed address is outside input: in the page it appears only escaped.
TEST_F(ClientHandlerTest, TheFailedAddressIsEscapedInTheErrorPage) {
  auto browser = CreateBrowser(start_url_);
  // The query holds a quote, angle brackets, apostrophes and an ampersand.
  const std::string hostile = "https://x.example/?q=\"><script>alert('x')</script>&y=1";
  // Called directly with an empty error text, so the page has no extra part.
  ClientHandler::ShowLoadError(browser->GetMainFrame(), hostile, ERR_NAME_NOT_RESOLVED, "");
  cef::testing::PumpUntilIdle();
  const std::string page = DecodeDataPage(MainUrl(browser));
  // Each of " > < ' & becomes its HTML entity, the apostrophe as a numeric one.
  const std::string escaped =
      "https://x.example/?q=&quot;&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;y=1";
  EXPECT_EQ(ErrorPage(escaped, "ERR_NAME_NOT_RESOLVED (-105)"), page);
  EXPECT_EQ(std::string::npos, page.find("<script>"));
  EXPECT_EQ(std::string::npos, page.find("'x'"));
}

TEST_F(ClientHandlerTest, AlertsEscapeBackslashesThenApostrophes) {
  auto browser = CreateBrowser(start_url_);
  // Backslashes are doubled first, then each apostrophe gets one backslash; the other order would
  // double the backslashes added for apostrophes. The input's final backslash-apostrophe pair
  // becomes three backslashes and an apostrophe.
  ClientHandler::AlertInPage(browser, "it's C:\\path\\'");
  // No pump is needed: the script is recorded as soon as AlertInPage returns.
  const auto runs = cef::testing::ScriptsRun(browser->GetIdentifier());
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ("alert('it\\'s C:\\\\path\\\\\\'');", runs[0].code);
  EXPECT_EQ(start_url_, runs[0].url);
  EXPECT_EQ(0, runs[0].line);
  EXPECT_EQ(browser->GetMainFrame()->GetIdentifier(), runs[0].frame_id);
}

// The first message written gives one alert naming the file; a message that
// could not be written gives none.
TEST_F(ClientHandlerTest, TheFirstWrittenConsoleMessageAlertsOnce) {
  auto browser = CreateBrowser(start_url_);
  const int id = browser->GetIdentifier();
  dir_.MakeDir("data/Kestrel/ZEL/log/console.log");  // not writable as a file
  // A failed write does not use up the one alert.
  handler_->OnConsoleMessage(browser, LOGSEVERITY_INFO, "lost", "s", 1);
  EXPECT_TRUE(cef::testing::ScriptsRun(id).empty());
  // Removing the directory lets the next write create the file.
  std::filesystem::remove(ConsoleLog());
  cef::testing::ConsoleMessage(id, LOGSEVERITY_INFO, "one", "s", 1);
  cef::testing::ConsoleMessage(id, LOGSEVERITY_INFO, "two", "s", 2);
  cef::testing::PumpUntilIdle();
  const auto runs = cef::testing::ScriptsRun(id);
  // Two successful writes give one alert, naming the log's full path in double quotes.
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ("alert('Console messages written to \"" + ConsoleLog() + "\"');", runs[0].code);
  EXPECT_EQ(Record("Info", "one", "s", 1) + Record("Info", "two", "s", 2), win32::testing::ReadFileText(ConsoleLog()));
}

class ClientHandlerCertificateTest : public ClientHandlerTest {
 protected:
  static constexpr time_t kStart = 1577836800;   // 2020-01-01 00:00:00 UTC
  static constexpr time_t kExpiry = 1551769449;  // 2019-03-05 07:04:09 UTC
  // Builds a three-certificate chain: the leaf, issued by the middle name and signed with
  // keys_[1]; the middle, issued by the root and signed with keys_[0]; and a self-signed root. The
  // names hold &, <, > and quotes so the page's escaping shows.
  CefRefPtr<CefX509Certificate> Chain() {
    const test_support::CertificateName root{{{"CN", "Root CA"}}};
    const test_support::CertificateName middle{{{"O", "Middle & Co"}}};
    const test_support::CertificateName leaf{{{"CN", "<leaf> \"x\""}}};
    return cef::testing::MakeCertificate(
        {test_support::MakeDerCertificate(leaf, middle, "80FF", kStart, kExpiry, keys_[2], &keys_[1]),
         test_support::MakeDerCertificate(middle, root, "02", kStart, kExpiry, keys_[1], &keys_[0]),
         test_support::MakeDerCertificate(root, root, "01", kStart, kExpiry, keys_[0])});
  }
  // Index 0 is the root's key, 1 the middle's and 2 the leaf's.
  test_support::TestKey keys_[3];
};

// Uses the handler's own cell encoder, so the expected rows hold the same base64 as the page.
std::string Cell(CefRefPtr<CefBinaryValue> value) { return client::BytesToBase64Cell(value); }

TEST_F(ClientHandlerCertificateTest, TheCertificatePageDescribesTheWholeChain) {
  auto cert = Chain();
  ASSERT_NE(nullptr, cert);
  CefX509Certificate::IssuerChainBinaryList der, pem;
  cert->GetDEREncodedIssuerChain(der);
  cert->GetPEMEncodedIssuerChain(pem);
  // The leaf's issuer chain holds the middle and then the root.
  ASSERT_EQ(2u, der.size());
  std::string rows;
  // Rows follow the chain from leaf to root, DER then PEM for each.
  const CefRefPtr<CefBinaryValue> ders[] = {cert->GetDEREncoded(), der[0], der[1]};
  const CefRefPtr<CefBinaryValue> pems[] = {cert->GetPEMEncoded(), pem[0], pem[1]};
  for (int i = 0; i < 3; ++i)
    rows += "<tr><td>DER Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" + Cell(ders[i]) +
            "</td></tr><tr><td>PEM Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" + Cell(pems[i]) +
            "</td></tr>";
  const std::string table_head = "<h3>X.509 Certificate Information:</h3><table border=1><tr><th>Field</th><th>Value</th></tr>";
  // Subject and issuer are the leaf's, HTML-escaped. The serial and the byte cells are base64, as
  // the footnote says.
  const std::string names =
      "<tr><td>Subject</td><td>&lt;leaf&gt; &quot;x&quot;</td></tr><tr><td>Issuer</td><td>Middle &amp; Co</td></tr>"
      "<tr><td>Serial #*</td><td>AID/</td></tr>"
      "<tr><td>Valid Start</td><td>January 1, 2020 00:00:00</td></tr>"
      "<tr><td>Valid Expiry</td><td>March 5, 2019 07:04:09</td></tr>";
  // With status 5 the two set flags are listed, each followed by <br/>.
  EXPECT_EQ(table_head + "<tr><td>Status</td><td>CERT_STATUS_COMMON_NAME_INVALID<br/>CERT_STATUS_AUTHORITY_INVALID<br/>"
                         "</td></tr>" + names + rows + "</table> * Displayed value is base64 encoded.",
            ClientHandler::MakeCertificatePage(cert, 5));
  // Status 0 drops the status row altogether.
  EXPECT_EQ(table_head + names + rows + "</table> * Displayed value is base64 encoded.",
            ClientHandler::MakeCertificatePage(cert, 0));
  // A status of 8, which names none of the listed flags, still gets a row holding &nbsp;.
  EXPECT_NE(std::string::npos, ClientHandler::MakeCertificatePage(cert, 8).find("<tr><td>Status</td><td>&nbsp;</td></tr>"));
}

// A refused certificate is never continued; with a certificate the main frame
// shows the error page with the certificate's table.
TEST_F(ClientHandlerCertificateTest, CertificateErrorsAreRefused) {
  auto browser = CreateBrowser(start_url_);
  const int id = browser->GetIdentifier();
  const std::string url = "https://bad.example/login";
  auto cert = Chain();
  // With a certificate, CEF asks and the answer is no. The main frame then shows the error page
  // with the certificate table as its extra part.
  const int with_cert = cef::testing::CertificateError(
      id, ERR_CERT_AUTHORITY_INVALID, url, cef::testing::MakeSSLInfo(CERT_STATUS_AUTHORITY_INVALID, cert));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(cef::testing::CertificateErrorOutcome(with_cert).asked);
  EXPECT_EQ(std::optional<bool>(false), cef::testing::CertificateErrorOutcome(with_cert).continued);
  EXPECT_EQ(ErrorPage(url, "ERR_CERT_AUTHORITY_INVALID (-202)",
                      ClientHandler::MakeCertificatePage(cert, CERT_STATUS_AUTHORITY_INVALID)),
            DecodeDataPage(MainUrl(browser)));

  auto plain = CreateBrowser(start_url_);
  const int without_cert = cef::testing::CertificateError(plain->GetIdentifier(), ERR_CERT_DATE_INVALID, url,
                                                          cef::testing::MakeSSLInfo(CERT_STATUS_DATE_INVALID, nullptr));
  // A request with no SSL info at all must also be refused.
  const int no_info = cef::testing::CertificateError(plain->GetIdentifier(), ERR_CERT_INVALID, url, nullptr);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(std::optional<bool>(false), cef::testing::CertificateErrorOutcome(without_cert).continued);
  EXPECT_EQ(std::optional<bool>(false), cef::testing::CertificateErrorOutcome(no_info).continued);
  // Without a certificate the frame is not replaced and stays on the start page.
  EXPECT_EQ(start_url_, MainUrl(plain));
}

// The workbench page gets no exception: a refused certificate on its HTTPS
// address cancels the load and its main frame shows the error page.
TEST_F(ClientHandlerCertificateTest, ACertificateErrorOnTheWorkbenchPageShowsTheErrorPage) {
  const std::string url = GetWorkbenchUrl();
  // The case needs an HTTPS workbench address; the assert stops the test otherwise.
  ASSERT_EQ(0u, url.rfind("https://", 0));
  workbench_test::RecordingDelegate page;
  CefRefPtr<zel::ZELHandler> workbench = new zel::ZELHandler(&page, &delegate_, url);
  // The workbench handler hosts this browser instead of handler_.
  auto browser = CreateBrowser(url, workbench);
  auto cert = Chain();
  const int request = cef::testing::CertificateError(
      browser->GetIdentifier(), ERR_CERT_COMMON_NAME_INVALID, url,
      cef::testing::MakeSSLInfo(CERT_STATUS_COMMON_NAME_INVALID, cert));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(cef::testing::CertificateErrorOutcome(request).asked);
  EXPECT_EQ(std::optional<bool>(false), cef::testing::CertificateErrorOutcome(request).continued);
  EXPECT_EQ(ErrorPage(url, "ERR_CERT_COMMON_NAME_INVALID (-200)",
                      ClientHandler::MakeCertificatePage(cert, CERT_STATUS_COMMON_NAME_INVALID)),
            DecodeDataPage(MainUrl(browser)));
  workbench->DetachDelegate();  // `page` goes before CEF lets the handler go
}

// The switch "ssl-client-certificate" names the certificate by its subject's
// display name; without the switch CEF chooses.
TEST_F(ClientHandlerCertificateTest, ClientCertificatesFollowTheSwitch) {
  const test_support::CertificateName first{{{"CN", "First"}}};
  const test_support::CertificateName second{{{"CN", "Second"}}};
  const std::vector<CefRefPtr<CefX509Certificate>> offered = {
      cef::testing::MakeCertificate({test_support::MakeDerCertificate(first, first, "01", kStart, kExpiry, keys_[0])}),
      cef::testing::MakeCertificate(
          {test_support::MakeDerCertificate(second, second, "02", kStart, kExpiry, keys_[1])})};
  // Without the switch CEF's default applies: not handled, and the first offered certificate is
  // used. With the switch the handler always answers. An empty value, a name in other case and an
  // unknown name all select nothing, so matching is exact and case-sensitive.
  const struct {
    const wchar_t* command_line;
    bool handled;
    int selected;  // index into offered, -1 for none
  } cases[] = {
      {L"Client", false, 0},
      {L"Client --ssl-client-certificate=", true, -1},
      {L"Client --ssl-client-certificate=Second", true, 1},
      {L"Client --ssl-client-certificate=second", true, -1},
      {L"Client --ssl-client-certificate=Nobody", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    // Each case restarts CEF with its own command line, since the switch is read from it.
    StartCef(c.command_line);
    auto browser = CreateBrowser(start_url_);
    const int request = cef::testing::SelectClientCertificate(browser->GetIdentifier(), "bad.example", 443, offered);
    cef::testing::PumpUntilIdle();
    const auto outcome = cef::testing::ClientCertificateOutcome(request);
    EXPECT_EQ(c.handled, outcome.handled);
    // The request is answered in every case; none is left open.
    EXPECT_TRUE(outcome.answered);
    EXPECT_EQ(c.selected < 0 ? nullptr : offered[c.selected].get(), outcome.selected.get());
  }
}

}  // namespace
