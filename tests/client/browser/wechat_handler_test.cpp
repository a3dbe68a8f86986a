// The web-WeChat handler: login page, injection of the page script once per
// page load, its script text and the renderer messages.
#include "browser/wechat_handler.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "win32/testing/debug_output_driver.h"
#include "win32/testing/resource_driver.h"
#include "wechat_page_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Tests the page handler in a simulated browser, driven step by step through cef::testing.
// OpenQuietPage gives each page a new handler in a render process that reports nothing by itself.
// The tests then send script-context reports, load ends, sub-frame loads and navigations, pumping
// the message loop after each step. Afterwards they read which scripts ran in which frame, the
// delegate calls, the log records and the debugger lines. handler_, delegate_ and logs_ come from
// the shared fixture, so tests clear the delegate's calls or compare log counts against a baseline
// taken first.
class WechatHandlerTest : public wechat_test::WechatPageTest {
 protected:
  // A browser of a new handler at `url` in a render process without an
  // application: script contexts report nothing on their own.
  int OpenQuietPage(const std::string& url) {
    // Each call replaces handler_, so a test that loops over cases only inspects the newest
    // handler; the null second argument means no window receives downloads.
    handler_ = new wechat_test::InspectedWechatHandler(&delegate_, nullptr, url);
    // A render process without an application never sends "OnContextCreated" on its own, so only
    // ReportContext makes the handler see a script context.
    const int browser = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), url, handler_.get());
    // Pumping lets creation finish before the caller starts sending events.
    cef::testing::PumpUntilIdle();
    return browser;
  }

  // The render process reports the main frame's new script context.
  static void ReportContext(int browser) {
    // The message must come from the render side of the same browser, as the render process would
    // send it; the handler only sees it once the loop is pumped.
    cef::testing::RunInRenderProcess(cef::testing::RenderProcessOf(browser), [browser] {
      cef::testing::RenderSide(browser)->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("OnContextCreated"));
    });
  }

  // Every injected run must carry this id; a run in a sub-frame would carry the sub-frame's id
  // instead.
  static int64 MainFrame(int browser) { return cef::testing::BrowserSide(browser)->GetMainFrame()->GetIdentifier(); }

  // Counts every finished-injection record in the shared log, so a test reads it before and after
  // to get only its own injections.
  size_t Injections() const { return logs_.Find(google::GLOG_INFO, "wechat ExcuteJs end.").size(); }
};

// Whichever of script context and load end comes second injects the script
// into the main frame, once per page load.
TEST_F(WechatHandlerTest, TheScriptIsInjectedOncePerPageWhenContextAndLoadEndMeet) {
  const std::string page = Origin1() + "?lang=zh_CN";
  // The "?&" form is treated as the login page: nothing is injected, and the delegate gets "logout
  // " with an empty uin.
  const std::string login = Origin1() + "?&lang=zh_CN";
  struct Case {
    const char* name;
    std::string url;
    Strings events;  // "context", "load", "sub" (a sub-frame's load), "go <url>" (navigate the main frame)
    // How many scripts must have run, all of them in the main frame.
    size_t injections;
    Strings calls;
  };
  // Traced: in "a load end after the injection waits for a context", load and context give one
  // run; the third load finds no fresh context, so the count stays 1. In "a reload injects again",
  // the navigation starts a new page, and its context and load give a second run. An origin inside
  // a parameter, or the same host over http, gives no run.
  const Case cases[] = {
      {"context, then load end", page, {"context", "load"}, 1, {}},
      {"load end, then context", page, {"load", "context"}, 1, {}},
      {"two load ends, then context", page, {"load", "load", "context"}, 1, {}},
      {"two contexts, then load end", page, {"context", "context", "load"}, 1, {}},
      {"a load end after the injection waits for a context", page, {"load", "context", "load"}, 1, {}},
      {"second origin, the address new windows open", Origin2() + "?lang=zh_CN", {"load", "context"}, 1, {}},
      {"login page", login, {"context", "load"}, 0, {"logout "}},
      {"login page in the second origin", Origin2() + "?&lang=zh_CN", {"load", "context"}, 0, {"logout "}},
      {"a context on the login page waits for the next page", login,
       {"context", "load", "go " + page, "load"}, 1, {"logout "}},
      {"login page in other letter case counts as a page", Origin1() + "?&LANG=zh_CN", {"load", "context"}, 1, {}},
      {"sub-frame load", page, {"context", "sub"}, 0, {}},
      {"origin in a parameter", "https://other.example/?r=" + Origin1(), {"context", "load"}, 0, {}},
      {"the host over another scheme", "http:" + Origin1().substr(Origin1().find("//")), {"context", "load"}, 0, {}},
      {"a reload injects again", page, {"context", "load", "go " + page, "context", "load"}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // delegate_ is shared by all cases, so calls left by an earlier case would fail this one.
    delegate_.calls.clear();
    const int browser = OpenQuietPage(c.url);
    for (const std::string& event : c.events) {
      if (event == "context") {
        ReportContext(browser);
      } else if (event == "load") {
        cef::testing::EndLoad(browser);
      } else if (event == "sub") {
        // A sub-frame's load end, with status 200, must not stand in for the main frame's.
        cef::testing::EndLoad(browser, 200, cef::testing::CreateFrame(browser, c.url + "frame"));
      } else if (event.rfind("go ", 0) == 0) {
        // "go " is three characters, so substr(3) is the address to navigate to.
        cef::testing::Navigate(browser, event.substr(3));
      }
      // Pumping after each event makes the handler see the events in the listed order.
      cef::testing::PumpUntilIdle();
    }
    const auto runs = cef::testing::ScriptsRun(browser);
    // ASSERT rather than EXPECT, so a wrong count stops the case before its runs are checked.
    ASSERT_EQ(c.injections, runs.size());
    for (const auto& run : runs) {
      EXPECT_EQ(MainFrame(browser), run.frame_id);
      EXPECT_EQ(INJECTED_SCRIPT_URL, run.url);
      EXPECT_EQ(0, run.line);
    }
    EXPECT_EQ(c.calls, delegate_.calls);
    // Destroying and pumping leaves no browser behind for the next case.
    cef::testing::DestroyBrowser(browser);
    cef::testing::PumpUntilIdle();
  }
}

// The script is the program's resource "JS" 141 as stored: UTF-16 with
// its byte-order mark, half as many units as bytes.
TEST_F(WechatHandlerTest, TheInjectedScriptIsTheBuiltResource) {
  // The lookup is in the running module (null handle), the same resource the handler is expected
  // to load.
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(141), L"JS");
  ASSERT_NE(nullptr, resource);
  const DWORD size = SizeofResource(nullptr, resource);
  const CefString script = wechat::WechatHandler::LoadInjectedScript();
  // The resource holds UTF-16 text, so a resource of 2000 bytes must give exactly 1000 units,
  // which shows the text is taken whole and not cut at a terminator.
  ASSERT_EQ(size / 2, script.length()) << "UTF-16 units";
  const std::wstring text = script.ToWString();
  EXPECT_EQ(L'\xFEFF', text[0]);
  EXPECT_NE(std::wstring::npos, text.find(L"registerKsFunc"));

  const int browser = OpenQuietPage(Origin1() + "?lang=zh_CN");
  ReportContext(browser);
  cef::testing::EndLoad(browser);
  cef::testing::PumpUntilIdle();
  const auto runs = cef::testing::ScriptsRun(browser);
  ASSERT_EQ(1u, runs.size());
  // The run's code is the UTF-8 form of the script, so the leading byte-order mark becomes the
  // three bytes checked next.
  EXPECT_EQ(script.ToString(), runs[0].code);
  EXPECT_EQ("\xEF\xBB\xBF", runs[0].code.substr(0, 3));
}

// Without the resource, or with an empty one, the empty text runs and the
// injection is logged all the same.
TEST_F(WechatHandlerTest, AMissingOrEmptyScriptRunsAsEmptyText) {
  using Scope = win32::testing::ResourceChangeScope;
  // kHidden removes the resource and kEmpty leaves one of size zero; the scope undoes its change
  // when it ends.
  for (const Scope::Change change : {Scope::kHidden, Scope::kEmpty}) {
    SCOPED_TRACE(change == Scope::kHidden ? "missing" : "empty");
    Scope scope(MAKEINTRESOURCEW(141), L"JS", change);
    EXPECT_TRUE(wechat::WechatHandler::LoadInjectedScript().empty());
    // Baseline count, because the log is shared with earlier tests and cases.
    const size_t injections = Injections();
    const int browser = OpenQuietPage(Origin1() + "?lang=zh_CN");
    // Load end first and context second: the later event triggers the injection even with nothing
    // to run.
    cef::testing::EndLoad(browser);
    ReportContext(browser);
    cef::testing::PumpUntilIdle();
    const auto runs = cef::testing::ScriptsRun(browser);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("", runs[0].code);
    EXPECT_EQ(injections + 1, Injections());
    // Both flags are cleared after an injection, so the next page load needs a context and a load
    // end again.
    EXPECT_FALSE(handler_->context_created());
    EXPECT_FALSE(handler_->page_loaded());
    cef::testing::DestroyBrowser(browser);
    cef::testing::PumpUntilIdle();
  }
}

// Each load end writes a debugger line and a record, with the ticket of
// the address masked.
TEST_F(WechatHandlerTest, LoadEndsAreReportedWithTicketsMasked) {
  // Collects what is written to the debugger output while in scope.
  win32::testing::DebugOutputCapture debug;
  const int browser = OpenQuietPage(Origin1() + "cgi-bin/x?ticket=T1CK3T&lang=zh_CN");
  // A sub-frame on another host carries the same parameter, to show that masking does not depend
  // on the host.
  const int64 sub = cef::testing::CreateFrame(browser, "https://ads.example/?ticket=T1CK3T");
  cef::testing::EndLoad(browser);
  // A failed sub-frame load with status 404 is still reported, with IsMain:0.
  cef::testing::EndLoad(browser, 404, sub);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Strings{Origin1() + "cgi-bin/x?ticket=***&lang=zh_CN, IsMain:1\r\n",
                     "https://ads.example/?ticket=***, IsMain:0\r\n"}),
            debug.Texts());
  Strings records;
  for (const auto& record : logs_.Find(google::GLOG_INFO, "wechat OnLoadEnd: ")) {
    records.push_back(record.message);
    // Each record names the handler's source file.
    EXPECT_EQ("browser\\wechat_handler.cpp", record.file);
  }
  EXPECT_EQ((Strings{"wechat OnLoadEnd: " + Origin1() + "cgi-bin/x?ticket=***&lang=zh_CN",
                     "wechat OnLoadEnd: https://ads.example/?ticket=***"}),
            records);
  // The raw parameter value appears nowhere in the log, neither in these records nor in any
  // others.
  EXPECT_EQ(std::string::npos, logs_.AllText().find("T1CK3T"));
}

// Router messages go to the router; other messages are logged, and only
// "OnContextCreated" is taken.
TEST_F(WechatHandlerTest, RendererMessagesOtherThanTheContextAreLoggedAndLeft) {
  const int browser = OpenQuietPage(Origin1() + "?lang=zh_CN");
  CefRefPtr<CefBrowser> side = cef::testing::BrowserSide(browser);
  // Names are compared with their letter case, so this message is not taken and the call returns
  // false, though it is still logged.
  EXPECT_FALSE(handler_->OnProcessMessageReceived(side, PID_RENDERER, CefProcessMessage::Create("oncontextcreated")));
  // A router message is taken (true) and is not logged, as the record list below shows.
  EXPECT_TRUE(handler_->OnProcessMessageReceived(side, PID_RENDERER,
                                                 CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged")));
  EXPECT_TRUE(handler_->OnProcessMessageReceived(side, PID_RENDERER, CefProcessMessage::Create("OnContextCreated")));
  EXPECT_TRUE(handler_->context_created());
  Strings records;
  for (const auto& record : logs_.Find(google::GLOG_INFO, "wechat broswer get msg: ")) records.push_back(record.message);
  EXPECT_EQ((Strings{"wechat broswer get msg: oncontextcreated", "wechat broswer get msg: OnContextCreated"}), records);
  // A context with no load end injects nothing.
  EXPECT_TRUE(cef::testing::ScriptsRun(browser).empty());
}

// The program's render process reports the page's context itself; with the
// load end that is one injection, and the page's queries reach the window.
TEST_F(WechatHandlerTest, TheProgramsRenderProcessAndALoadEndGiveOneInjection) {
  // Here the program's own render process reports the context, with no ReportContext call.
  const int browser = OpenPage(StartProgramRenderProcess(), Origin1() + "?lang=zh_CN");
  EXPECT_TRUE(cef::testing::ScriptsRun(browser).empty());
  EXPECT_TRUE(handler_->context_created());
  cef::testing::EndLoad(browser);
  cef::testing::PumpUntilIdle();
  const auto runs = cef::testing::ScriptsRun(browser);
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(MainFrame(browser), runs[0].frame_id);
  EXPECT_EQ(INJECTED_SCRIPT_URL, runs[0].url);
  // The query is sent through the page's query function as non-persistent, the way the page script
  // sends it.
  cef::testing::PageQuery query =
      cef::testing::QueryFromPage(browser, R"({"type":"WxloginOut","values":{"uin":"42"}})", false);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(Strings{"success WxloginOut success."}, *query.answers);
  // The uin value from the query reaches the delegate's logout call.
  EXPECT_EQ(Strings{"logout 42"}, delegate_.calls);
}

// Records what the window is handed and continues as the window would.
class DownloadWindow : public HandlerDelegate {
 public:
  // Folder that every download is saved into.
  explicit DownloadWindow(std::string folder) : folder_(std::move(folder)) {}
  void OnBrowserCreated(CefRefPtr<CefBrowser>) override {}
  void OnBrowserClosing(CefRefPtr<CefBrowser>) override {}
  void OnBrowserClosed(CefRefPtr<CefBrowser>) override {}
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDownloadItem> item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    // Each entry is the browser id, the download address and the suggested name, separated by
    // spaces.
    seen.push_back(std::to_string(browser->GetIdentifier()) + " " + item->GetURL().ToString() + " " +
                   suggested_name.ToString());
    // False asks for no save dialog, so the download proceeds straight to the folder.
    callback->Continue(folder_ + "/" + suggested_name.ToString(), false);
  }
  void OnDownloadComplete(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                          CefRefPtr<CefDownloadItemCallback>) override {
    // The full path the download was written to, for checking that it matches the path given in
    // OnBeforeDownload.
    completed.push_back(item->GetFullPath().ToString());
  }
  void OnSetTitle(std::string) override {}
  void OnGotFocus(CefRefPtr<CefBrowser>) override {}
  void OnOpenUrl(const CefString&) override {}
  Strings seen, completed;

 private:
  std::string folder_;
};

// Downloads are handed to the window with all four arguments; no save dialog.
TEST_F(WechatHandlerTest, DownloadsGoToTheWindow) {
  const std::string folder = ::testing::TempDir() + "wechat_downloads";
  std::filesystem::create_directories(folder);
  DownloadWindow window(folder);
  const std::string url = Origin1() + "?lang=zh_CN";
  // The window is the handler's second argument; OpenQuietPage passes none, so this test builds
  // the browser itself.
  handler_ = new wechat_test::InspectedWechatHandler(&delegate_, &window, url);
  const int browser = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), url, handler_.get());
  cef::testing::PumpUntilIdle();
  // Starts a download whose content is "picture bytes" and whose suggested name is "a.jpg".
  cef::testing::StartDownload(browser, Origin1() + "cgi-bin/getmsgimg?MsgID=1", "picture bytes", "a.jpg");
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Strings{std::to_string(browser) + " " + Origin1() + "cgi-bin/getmsgimg?MsgID=1 a.jpg"}), window.seen);
  EXPECT_EQ((Strings{folder + "/a.jpg"}), window.completed);
  // The saved file must hold the downloaded bytes unchanged.
  std::ifstream saved(folder + "/a.jpg", std::ios::binary);
  EXPECT_EQ("picture bytes", std::string(std::istreambuf_iterator<char>(saved), {}));
}

}  // namespace
