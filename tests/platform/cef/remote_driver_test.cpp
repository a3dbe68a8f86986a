// The remote channel of the page-event driver: a test process plays the
// program's pages over a Unix socket named by ZEL_CEF_DRIVER.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "cef/testing/cef_driver.h"
#include "include/cef_client.h"
#include "include/cef_parser.h"
#include "include/cef_subprocess_standin.h"
#include "include/wrapper/cef_message_router.h"
#include "router_render_app.h"
#include "win32/testing/message_driver.h"

namespace {

using Log = std::vector<std::string>;

// Pumps the program's queues until done() holds or 5 s of real time have
// passed: the channel's thread posts to them and writes to the socket.
bool Until(const std::function<bool()>& done) {
  // 500 slices of up to 10 ms each give the 5 s bound; the final done() catches a condition that
  // became true as the last slice ended.
  for (int slice = 0; slice < 500; ++slice)
    if (win32::testing::PumpUntil(done, 10)) return true;
  return done();
}

// Render application with the router's render side and a page function
// "registerKsFunc"(name, fn) that keeps what the page gave it.
class RenderApp : public RouterRenderApp {
 public:
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    // Each new context appends its frame's address before the router's own setup, so tests can
    // count contexts per address.
    contexts.push_back(frame->GetURL().ToString());
    RouterRenderApp::OnContextCreated(browser, frame, context);
    registered_in = context;
    // registerKsFunc is installed on every context, and registered_in keeps the most recently
    // created one.
    context->GetGlobal()->SetValue(
        "registerKsFunc", cef::testing::CreatePageFunction("registerKsFunc", [this](const CefV8ValueList& arguments) {
          // Only a call with exactly two arguments is kept: the first is read as a string name and
          // the second kept as the function. The page gets no return value either way.
          if (arguments.size() == 2) {
            registered_name = arguments[0]->GetStringValue().ToString();
            registered = arguments[1];
          }
          return nullptr;
        }),
        V8_PROPERTY_ATTRIBUTE_NONE);
  }

  Log contexts;
  CefRefPtr<CefV8Context> registered_in;
  std::string registered_name;
  CefRefPtr<CefV8Value> registered;
};

// Answers "ok" with "fine" and refuses everything else; logs load ends and
// downloads (saved into `folder`).
class Client : public CefClient,
               public CefLoadHandler,
               public CefDownloadHandler,
               public CefMessageRouterBrowserSide::Handler {
 public:
  // The router is made with default settings and this client is added as a handler; false puts it
  // after any handlers already there, and the destructor removes it again.
  Client() : router_(CefMessageRouterBrowserSide::Create(CefMessageRouterConfig())) { router_->AddHandler(this, false); }
  ~Client() override { router_->RemoveHandler(this); }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  // Every process message is handed to the router, and its answer tells CEF whether the message
  // was handled.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    return router_->OnProcessMessageReceived(browser, source, message);
  }
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, TransitionType) override {
    if (on_load_start) on_load_start();
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
    log.push_back(std::string(frame->IsMain() ? "main" : "sub") + " load end " + frame->GetURL().ToString() + " " +
                  std::to_string(status));
  }
  // Logs every query, marking persistent ones; any request other than "ok" returns false, which
  // the query test shows reported as a cancelled query with code -1.
  bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64, const CefString& request, bool persistent,
               CefRefPtr<Callback> callback) override {
    log.push_back("query " + request.ToString() + (persistent ? " persistent" : ""));
    if (request.ToString() != "ok") return false;
    callback->Success("fine");
    return true;
  }
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    log.push_back("download " + item->GetURL().ToString() + " " + name.ToString());
    // Saves into folder under the suggested name without a dialog, so folder must be set before a
    // download arrives.
    callback->Continue(folder + "/" + name.ToString(), false);
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override {
    // Only the completed update is logged, with the full path the file was saved to.
    if (item->IsComplete()) log.push_back("complete " + item->GetFullPath().ToString());
  }

  Log log;
  std::string folder;
  std::function<void()> on_load_start;

 private:
  CefRefPtr<CefMessageRouterBrowserSide> router_;
  IMPLEMENT_REFCOUNTING(Client);
};

// The test's end of the socket.
class TestConnection {
 public:
  // connect runs while the socket still blocks, and the socket is made non-blocking only
  // afterwards, so TakeLine's recv returns at once when nothing waits. With no listener, connect
  // fails and connected() is false.
  explicit TestConnection(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // strncpy stops one short of sun_path's size, leaving the zeroed last byte as terminator;
    // longer paths are cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~TestConnection() { close(fd_); }
  bool connected() const { return connected_; }

  // A single write must take the whole line; commands and reports are newline-terminated JSON
  // lines.
  void Send(const std::string& line) { ASSERT_EQ(write(fd_, line.data(), line.size()), ssize_t(line.size())); }

  // The next report, pumping the program's queues meanwhile (bounded); "" when
  // none came.
  // A report already there, without waiting; "" when none.
  std::string Take() {
    std::string line;
    TakeLine(line);
    return line;
  }

  std::string Next() {
    std::string line;
    bool taken = false;
    // taken stays true once a line is in, so later evaluations of the condition do not consume
    // another; after about 5 s without a complete line, Next returns "".
    Until([&] { return taken = taken || TakeLine(line); });
    return line;
  }

 private:
  bool TakeLine(std::string& line) {
    char buffer[4096];
    // Drains everything the non-blocking socket holds, then splits off the first complete line; a
    // partial line stays in received_ for the next call, and several complete lines may wait
    // there.
    for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;) received_.append(buffer, size_t(n));
    const size_t end = received_.find('\n');
    if (end == std::string::npos) return false;
    line = received_.substr(0, end);
    received_.erase(0, end + 1);
    return true;
  }

  int fd_;
  bool connected_ = false;
  std::string received_;
};

class RemoteDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is set only while ScopedCef is constructed, which is when the socket appears,
    // and unset afterwards so later tests in this process start without it.
    setenv("ZEL_CEF_DRIVER", path_.c_str(), 1);
    cef_ = std::make_unique<cef::testing::ScopedCef>();
    unsetenv("ZEL_CEF_DRIVER");
    ASSERT_TRUE(cef_->initialized());
    app_ = new RenderApp();
    client_ = new Client();
    // Downloads are written into the test's temporary folder.
    client_->folder = dir_.path();
    cef::testing::SetRenderProcessApp(app_.get());
    CefWindowInfo info;
    // This first browser gets identifier 1, which the tests name in their commands.
    info.SetAsPopup(nullptr, "page");
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), "https://page.example/", CefBrowserSettings(),
                                              nullptr));
    cef::testing::PumpUntilIdle();
  }
  void TearDown() override {
    client_ = nullptr;
    cef_.reset();
  }

  // Waits (bounded) until the client logged `entry`.
  bool Logged(const std::string& entry) {
    // Pumps until the entry appears anywhere in the log, not only at its end, or until 5 s pass.
    return Until([&] {
      for (const std::string& e : client_->log)
        if (e == entry) return true;
      return false;
    });
  }

  test_support::TempDir dir_;
  // dir_ is declared before path_, so the folder exists when path_ is computed; destroyed after
  // cef_, it also outlives the socket.
  std::string path_ = dir_.File("driver.sock");
  std::unique_ptr<cef::testing::ScopedCef> cef_;
  CefRefPtr<RenderApp> app_;
  CefRefPtr<Client> client_;
};

TEST(RemoteDriverSocketTest, NothingListensWithoutTheVariable) {
  test_support::TempDir dir;
  // Unset explicitly so a value inherited from the environment cannot make the driver listen.
  unsetenv("ZEL_CEF_DRIVER");
  cef::testing::ScopedCef cef;
  ASSERT_TRUE(cef.initialized());
  // No socket file is made, and connecting to the usual path fails.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_FALSE(TestConnection(dir.File("driver.sock")).connected());
}

TEST_F(RemoteDriverTest, TheSocketIsOnlyTheUsersAndGoesWithShutdown) {
  struct stat info;
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // Only the owner may read and write the socket.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  cef_.reset();
  // Shutdown removes the socket file.
  EXPECT_NE(lstat(path_.c_str(), &info), 0);
}

TEST_F(RemoteDriverTest, ABrowserMadeBeforeTheTestConnectedIsReportedOnConnection) {
  TestConnection test(path_);
  ASSERT_TRUE(test.connected());
  // Browser 1 was created in SetUp before any test connected, so its report waits in the backlog
  // and comes first; keys appear in alphabetical order in every report.
  EXPECT_EQ(test.Next(), R"({"browser":1,"kind":"browser_created","url":"https://page.example/"})");
}

// While no test is connected the backlog keeps the newest reports only (at
// most 1000, and 8 MB); the oldest go first. The test takes `count` reports,
// then a mark made after them must come next: nothing else was kept.
std::vector<std::string> TakeBacklog(TestConnection& test, size_t count, CefRefPtr<CefFrame> frame) {
  std::vector<std::string> got;
  // Stops early when Next times out and returns "".
  for (std::string line; got.size() < count && !(line = test.Next()).empty();) got.push_back(line);
  // The empty script runs only after the reports are taken, so its injected report, with length 0,
  // must be the very next line.
  frame->ExecuteJavaScript("", "", 0);
  EXPECT_EQ(test.Next(), R"({"bom":false,"browser":1,"kind":"injected","length":0})") << "more was kept";
  return got;
}

TEST_F(RemoteDriverTest, TheBacklogKeepsTheNewestThousandReports) {
  CefRefPtr<CefFrame> frame = cef::testing::BrowserSide(1)->GetMainFrame();
  // Script i has length i, so 1100 scripts make 1100 reports; with 1000 kept, the oldest kept is
  // 1100 − 1000 + 1 = 101, and browser 1's earlier creation report is dropped as well.
  for (int i = 1; i <= 1100; ++i) frame->ExecuteJavaScript(std::string(static_cast<size_t>(i), 'x'), "", 0);
  TestConnection test(path_);
  ASSERT_TRUE(test.connected());
  const std::vector<std::string> got = TakeBacklog(test, 1000, frame);
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got.front(), R"({"bom":false,"browser":1,"kind":"injected","length":101})");
  EXPECT_EQ(got.back(), R"({"bom":false,"browser":1,"kind":"injected","length":1100})");
}

TEST_F(RemoteDriverTest, TheBacklogKeepsEightMegabytesOfReports) {
  // Browsers whose 1 MB addresses are reported: only the newest 7 fit.
  const int render = cef::testing::StartRenderProcess(app_);
  // Twelve browsers, a to l, each with a 1 MB address; each report is a little over 1 MB, so eight
  // do not fit in 8 MB and the newest seven, f to l, remain.
  for (char c = 'a'; c < 'a' + 12; ++c)
    ASSERT_NE(cef::testing::CreateBrowser(render, "https://page.example/" + std::string(1 << 20, c)), 0);
  TestConnection test(path_);
  ASSERT_TRUE(test.connected());
  std::string firsts;
  for (const std::string& line : TakeBacklog(test, 7, cef::testing::BrowserSide(1)->GetMainFrame())) {
    const size_t at = line.find("https://page.example/");
    firsts += at == std::string::npos ? '?' : line[at + 21];
  }
  EXPECT_EQ(firsts, "fghijkl");
}

TEST_F(RemoteDriverTest, LoadEndsReachTheLoadHandlerOfTheFrameShowingTheAddress) {
  TestConnection test(path_);
  // Takes browser 1's creation report.
  test.Next();
  struct Case {
    const char* line;
    const char* logged;
  };
  // A missing status gives 200 and a missing main counts as the main frame; main false reports a
  // subframe.
  const Case cases[] = {
      {R"({"kind":"load_end","browser":1,"url":"https://page.example/","main":true})",
       "main load end https://page.example/ 200"},
      {R"({"kind":"load_end","browser":1,"url":"https://page.example/next","status":404})",
       "main load end https://page.example/next 404"},
      {R"({"kind":"load_end","browser":1,"url":"https://frame.example/","main":false})",
       "sub load end https://frame.example/ 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test.Send(std::string(c.line) + "\n");
    EXPECT_TRUE(Logged(c.logged));
  }
  // The page that moved by itself got a new context.
  EXPECT_EQ(app_->contexts, (Log{"https://page.example/", "https://page.example/next"}));
}

// A test that acts on "browser_created" at once, even while the program is
// still inside the creation, meets the browser's first page: the load ends
// there, with no second navigation.
TEST_F(RemoteDriverTest, WhatATestDoesOnBrowserCreatedComesAfterTheFirstPage) {
  TestConnection test(path_);
  ASSERT_NE(test.Next(), "");  // connected: reports go out as they are made
  const char* load_end = R"({"kind":"load_end","browser":2,"url":"https://second.example/"})" "\n";
  bool sent = false;
  client_->on_load_start = [&] {
    // Runs during the CreateBrowser below: the first time the creation report is already waiting,
    // the test answers it with load_end before creation returns; sent keeps this to one answer.
    if (sent || test.Take().empty()) return;
    sent = true;
    // The wait ends once the channel's thread has posted the action to the program's queue, or
    // after about 5 s.
    const size_t before = win32::testing::PostedMessageCount();
    test.Send(load_end);
    // The channel's thread posts the action meanwhile (bounded real-time wait).
    for (int i = 0; i < 5000 && win32::testing::PostedMessageCount() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "second");
  CefBrowserHost::CreateBrowser(info, client_.get(), "https://second.example/", CefBrowserSettings(), nullptr);
  // If the hook found no report waiting, the test answers after creation instead.
  if (!sent) {
    EXPECT_EQ(test.Next(), R"({"browser":2,"kind":"browser_created","url":"https://second.example/"})");
    test.Send(load_end);
  }
  EXPECT_TRUE(Logged("main load end https://second.example/ 200"));
  // Exactly one context for the address: the load_end applied to the first page rather than
  // starting a second navigation.
  EXPECT_EQ(std::count(app_->contexts.begin(), app_->contexts.end(), "https://second.example/"), 1);
}

TEST_F(RemoteDriverTest, AContextIsCreatedForTheFrameShowingTheAddress) {
  TestConnection test(path_);
  // The first command makes a second context for the page already shown; the second makes one for
  // a frame at a new address.
  test.Send(R"({"kind":"context_created","browser":1,"url":"https://page.example/"})" "\n");
  test.Send(R"({"kind":"context_created","browser":1,"url":"https://frame.example/"})" "\n");
  // Three entries: the one from SetUp plus one for each command.
  EXPECT_TRUE(Until([&] { return app_->contexts.size() == 3; }));
  EXPECT_EQ(app_->contexts, (Log{"https://page.example/", "https://page.example/", "https://frame.example/"}));
}

TEST_F(RemoteDriverTest, QueriesAreSentAsThePageScriptSendsThemAndTheirAnswersReported) {
  TestConnection test(path_);
  test.Next();
  // Queries from the channel reach the handler as persistent, as the log shows, and a success is
  // reported with the handler's text.
  test.Send(R"({"kind":"query","browser":1,"id":7,"request":"ok"})" "\n");
  EXPECT_EQ(test.Next(), R"({"browser":1,"id":7,"kind":"query_done","ok":true,"text":"fine"})");
  test.Send(R"({"kind":"query","browser":1,"id":8,"request":"no"})" "\n");
  // A handler that returns false yields a failure with code -1 and the router's cancel text.
  EXPECT_EQ(test.Next(),
            R"({"browser":1,"code":-1,"id":8,"kind":"query_done","ok":false,"text":"The query has been canceled"})");
  EXPECT_EQ(client_->log, (Log{"query ok persistent", "query no persistent"}));
}

TEST_F(RemoteDriverTest, AQueryOfAPageWithoutTheRouterIsReportedRefused) {
  // Browser 2 is created with no render app, so its page has no router.
  cef::testing::SetRenderProcessApp(nullptr);
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "bare");
  CefBrowserHost::CreateBrowser(info, client_.get(), "https://bare.example/", CefBrowserSettings(), nullptr);
  TestConnection test(path_);
  // Skips browser 1's report; browser 2's comes next.
  test.Next();
  EXPECT_EQ(test.Next(), R"({"browser":2,"kind":"browser_created","url":"https://bare.example/"})");
  test.Send(R"({"kind":"query","browser":2,"id":1,"request":"ok"})" "\n");
  // Without the router the query fails inside the page itself, with code 0 and the script error
  // text.
  EXPECT_EQ(test.Next(),
            R"({"browser":2,"code":0,"id":1,"kind":"query_done","ok":false,"text":"cefQuery is not defined"})");
}

TEST_F(RemoteDriverTest, ARegisteredFunctionReportsEachCallWithItsArguments) {
  TestConnection test(path_);
  test.Next();
  // The command calls registerKsFunc in the page, and RenderApp keeps the name and function it
  // receives.
  test.Send(R"({"kind":"register","browser":1,"name":"baseInfo"})" "\n");
  ASSERT_TRUE(Until([&] { return app_->registered != nullptr; }));
  EXPECT_EQ(app_->registered_name, "baseInfo");
  // The calls run inside browser 1's render process, within the kept context, so V8 values can be
  // made and the function called.
  cef::testing::RunInRenderProcess(cef::testing::RenderProcessOf(1), [&] {
    app_->registered_in->Enter();
    CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
    object->SetValue("uin", CefV8Value::CreateString("u<1>"), V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> list = CefV8Value::CreateArray(2);
    list->SetValue(0, CefV8Value::CreateDouble(1.5));
    // A NaN list entry is reported as null.
    list->SetValue(1, CefV8Value::CreateDouble(std::nan("")));
    object->SetValue("list", list, V8_PROPERTY_ATTRIBUTE_NONE);
    app_->registered->ExecuteFunction(nullptr, {CefV8Value::CreateInt(3), CefV8Value::CreateBool(true), object});
    app_->registered->ExecuteFunction(nullptr, {});
    app_->registered_in->Exit();
  });
  EXPECT_EQ(test.Next(),
            R"({"args":[3,true,{"list":[1.5,null],"uin":"u\u003C1>"}],"browser":1,"kind":"page_call","name":"baseInfo"})");
  // A call with no arguments reports an empty list.
  EXPECT_EQ(test.Next(), R"({"args":[],"browser":1,"kind":"page_call","name":"baseInfo"})");
}

TEST_F(RemoteDriverTest, ADownloadOfThePageIsWrittenThroughTheDownloadHandler) {
  TestConnection test(path_);
  // The file's content travels in data, and the bytes written are compared below.
  test.Send(R"({"kind":"download","browser":1,"url":"https://page.example/h.png","name":"h.png","data":"AP+A"})" "\n");
  const std::string file = dir_.File("h.png");
  // The download goes through OnBeforeDownload, which chooses folder/name, and its completion is
  // logged with that path.
  EXPECT_TRUE(Logged("complete " + file));
  EXPECT_EQ(client_->log.front(), "download https://page.example/h.png h.png");
  EXPECT_EQ(test_support::ReadFileBytes(file), std::string("\x00\xff\x80", 3));
}

TEST_F(RemoteDriverTest, ScriptsRunInAFrameAreReportedWithLengthAndMark) {
  TestConnection test(path_);
  test.Next();
  CefRefPtr<CefFrame> frame = cef::testing::BrowserSide(1)->GetMainFrame();
  // A byte-order mark followed by 12 characters: the report sets bom and counts the mark too,
  // giving length 13.
  frame->ExecuteJavaScript(std::wstring(L"\xFEFF") + L"var a = '\x4F60';", "https://script.example/", 0);
  // One character without a mark gives length 1 and bom false.
  frame->ExecuteJavaScript("x", "", 0);
  EXPECT_EQ(test.Next(), R"({"bom":true,"browser":1,"kind":"injected","length":13})");
  EXPECT_EQ(test.Next(), R"({"bom":false,"browser":1,"kind":"injected","length":1})");
}

TEST_F(RemoteDriverTest, BadLinesAreIgnoredAndTheChannelGoesOn) {
  TestConnection test(path_);
  test.Next();
  // Each line breaks one rule: not JSON, not an object, no kind, a string browser, unknown browser
  // 9, a query without id, an unknown kind, load_end without url, undecodable data, a non-string
  // name, and an empty line.
  for (const char* line : {
           "not json",
           "[1,2]",
           R"({"browser":1,"id":1,"request":"ok"})",
           R"({"kind":"query","browser":"1","id":1,"request":"ok"})",
           R"({"kind":"query","browser":9,"id":1,"request":"ok"})",
           R"({"kind":"query","browser":1,"request":"ok"})",
           R"({"kind":"unknown","browser":1})",
           R"({"kind":"load_end","browser":1})",
           R"({"kind":"download","browser":1,"url":"https://page.example/x","name":"x","data":"*bad"})",
           R"({"kind":"register","browser":1,"name":5})",
           "",
       }) {
    test.Send(std::string(line) + "\n");
  }
  // A valid query sent afterwards is still answered, and none of the bad lines reached the handler
  // or registered a function.
  test.Send(R"({"kind":"query","browser":1,"id":2,"request":"ok"})" "\n");
  EXPECT_EQ(test.Next(), R"({"browser":1,"id":2,"kind":"query_done","ok":true,"text":"fine"})");
  EXPECT_EQ(client_->log, (Log{"query ok persistent"}));
  EXPECT_EQ(app_->registered, nullptr);
}

TEST_F(RemoteDriverTest, ANewConnectionTakesOverFromTheOldOne) {
  auto first = std::make_unique<TestConnection>(path_);
  EXPECT_NE(first->Next(), "");
  // After the first connection closes, a second one connects to the same path and gets answers to
  // its commands.
  first.reset();
  TestConnection second(path_);
  second.Send(R"({"kind":"query","browser":1,"id":3,"request":"ok"})" "\n");
  EXPECT_EQ(second.Next(), R"({"browser":1,"id":3,"kind":"query_done","ok":true,"text":"fine"})");
}

// Render processes of the program run what its entry makes for "--type=renderer".
TEST(SubprocessAppTest, RenderProcessesRunTheApplicationTheProgramMakesForThem) {
  cef::testing::ScopedCef cef;
  CefRefPtr<RenderApp> app = new RenderApp();
  std::string seen;
  // The factory receives the render process's command line, whose type switch reads "renderer",
  // and the app it returns runs there.
  CefSetSubprocessAppFactory([&](CefRefPtr<CefCommandLine> command_line) -> CefRefPtr<CefApp> {
    seen = command_line->GetSwitchValue("type").ToString();
    return app.get();
  });
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "page");
  // No client is needed, since only the render app is checked.
  CefBrowserHost::CreateBrowser(info, nullptr, "https://page.example/", CefBrowserSettings(), nullptr);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(seen, "renderer");
  EXPECT_EQ(app->contexts, (Log{"https://page.example/"}));
  // Destroys the browser and pumps while app and seen, which the factory refers to, still exist.
  cef::testing::DestroyBrowser(1);
  cef::testing::PumpUntilIdle();
}

}  // namespace
