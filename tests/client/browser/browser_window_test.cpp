// The browser host window: its class and messages, creation, the close
// sequence, CEF's popups, cookie folders, titles, outside addresses, reload.
#include "browser/BrowserWindow.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "browser_window_fixture.h"
#include "LogCapture.h"
#include "include/cef_request_context.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/resource_driver.h"
#include "win32/testing/shell_driver.h"

namespace browser_window_test {
namespace {

// Two windows are opened before the check, so the class holds one registration. A further
// RegisterBrowserHostClass still returns true.
TEST_F(BrowserWindowTest, TheHostClassIsRegisteredOnceWithTheProgramIcon) {
  TestWindow* first = Open();
  TestWindow* second = Open();
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  ASSERT_TRUE(GetClassInfoExW(g_hModuleInstance, kBrowserHostClassName, &wc));
  EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS), wc.style);
  EXPECT_EQ(&BrowserHostWndProc, wc.lpfnWndProc);
  EXPECT_EQ(135u, win32::testing::DescribeIcon(wc.hIcon).resource_id);
  EXPECT_EQ(135u, win32::testing::DescribeIcon(wc.hIconSm).resource_id);
  EXPECT_EQ(nullptr, wc.hCursor);
  EXPECT_EQ(nullptr, wc.hbrBackground);
  EXPECT_TRUE(RegisterBrowserHostClass());
  for (TestWindow* window : {first, second}) {
    // The buffer starts as "x", so an empty result proves the host's title was written as empty.
    wchar_t text[8] = L"x";
    GetWindowTextW(window->GetHostWindow(), text, 8);
    EXPECT_STREQ(L"", text);
  }
}

// A window whose user data names another window is left to DefWindowProcW:
// its WM_CLOSE destroys it and nobody is told.
TEST_F(BrowserWindowTest, ForeignUserDataIsIgnored) {
  TestWindow* window = Open();
  TestWindow* other = Open();
  const HWND host = window->GetHostWindow();
  // The user data now names a different window object, so the procedure treats the message as not
  // its own: WM_CLOSE falls to DefWindowProcW and the manager is never told.
  SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(other));
  SendMessageW(host, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(host));
  EXPECT_EQ(0, std::count(log_.begin(), log_.end(), "manager told"));
  int not_a_window = 7;
  const HWND third = Open()->GetHostWindow();
  // A pointer to a plain int: neither WM_SIZE nor WM_CLOSE may treat it as a window, and pumping
  // later brings no close report.
  SetWindowLongPtrW(third, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&not_a_window));
  SendMessageW(third, WM_SIZE, 0, MAKELPARAM(5, 5));
  SendMessageW(third, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(third));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(0, std::count(log_.begin(), log_.end(), "manager told"));
}

TEST_F(BrowserWindowTest, SizeAndEraseWithAndWithoutABrowser) {
  // The first Open gets a host without a browser. WM_SIZE and WM_ERASEBKGND must return 0 whether
  // or not a browser exists.
  cef::testing::FailNextBrowserCreation();
  TestWindow* bare = Open();
  EXPECT_EQ(nullptr, bare->GetBrowser());
  EXPECT_EQ(0, SendMessageW(bare->GetHostWindow(), WM_SIZE, 0, MAKELPARAM(50, 40)));
  EXPECT_EQ(0, SendMessageW(bare->GetHostWindow(), WM_ERASEBKGND, 0, 0));
  TestWindow* window = Open();
  EXPECT_EQ(0, SendMessageW(window->GetHostWindow(), WM_SIZE, 0, MAKELPARAM(120, 90)));
  // The browser is resized to the new 120 by 90 client area, and the host sits at 10,20, so it
  // spans 10+120=130 and 20+90=110.
  EXPECT_EQ((RECT{10, 20, 130, 110}), Rect(BrowserHwnd(window)));
  EXPECT_EQ(0, SendMessageW(window->GetHostWindow(), WM_ERASEBKGND, 0, 0));
  EXPECT_TRUE(IsWindow(window->GetHostWindow()));
}

TEST_F(BrowserWindowTest, NcDestroyClearsTheWindowAndTellsTheManagerOnce) {
  TestWindow* window = Open();
  const HWND host = window->GetHostWindow();
  EXPECT_EQ(window->manager(), &manager_);
  // Destroying the host directly skips WM_CLOSE. WM_NCDESTROY still clears the user data and all
  // three pointers, and tells the manager before the browser's end arrives.
  DestroyWindow(host);
  EXPECT_EQ(0, GetWindowLongPtrW(host, GWLP_USERDATA));
  EXPECT_EQ(nullptr, window->GetHostWindow());
  EXPECT_EQ(nullptr, window->application());
  EXPECT_EQ(nullptr, window->manager());
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((Log{"manager told", "browser closed"}), log_);
}

TEST_F(BrowserWindowTest, CreationPlacesTheHostAndTheBrowserInIt) {
  TestWindow* placed = Open(CefRect(10, 20, 300, 200));
  // The host's rectangle is x,y to x+width,y+height: 10+300=310 and 20+200=220. The browser window
  // fills it.
  EXPECT_EQ((RECT{10, 20, 310, 220}), Rect(placed->GetHostWindow()));
  EXPECT_TRUE(IsWindowVisible(placed->GetHostWindow()));
  EXPECT_FALSE(GetWindowLongW(placed->GetHostWindow(), GWL_STYLE) & WS_CHILD);
  const HWND browser = BrowserHwnd(placed);
  EXPECT_EQ(placed->GetHostWindow(), GetParent(browser));
  EXPECT_EQ(0x56010000, GetWindowLongW(browser, GWL_STYLE));
  EXPECT_EQ((RECT{10, 20, 310, 220}), Rect(browser));  // the host's client area
  EXPECT_EQ(CefString("https://a.example/"), placed->GetBrowser()->GetMainFrame()->GetURL());

  // An empty rectangle: the system's default position and size.
  TestWindow* defaulted = Open(CefRect());
  // With an empty rectangle, the host gets the windowing driver's default of 0,0 to 800,600.
  EXPECT_EQ((RECT{0, 0, 800, 600}), Rect(defaulted->GetHostWindow()));
}

TEST_F(BrowserWindowTest, AHostThatCannotBeMadeRequestsNoBrowserAndReportsNoClose) {
  TestWindow* window = NewWindow();
  window->fail_host = true;
  // When host creation fails, Create returns 0 and no browser is requested. RequestClose then
  // returns false, and nothing reaches the log.
  EXPECT_EQ(0, window->Create(nullptr, CefRect(0, 0, 10, 10), CefBrowserSettings(), "https://a.example/"));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(cef::testing::OpenBrowsers().empty());
  EXPECT_FALSE(window->RequestClose());
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(log_.empty());
}

// Each creation makes a context of its own on the window's cookie folder; a
// folder set before Create stays.
TEST_F(BrowserWindowTest, EachBrowserGetsARequestContextOnItsCookieFolder) {
  // The first two windows share one folder and the third sets none.
  const std::string folder = dir_.Path("cookies-a");
  TestWindow* first = NewWindow();
  first->SetCookiePath(folder);
  first->Create(nullptr, CefRect(0, 0, 10, 10), CefBrowserSettings(), "https://a.example/");
  TestWindow* second = NewWindow();
  second->SetCookiePath(folder);
  second->Create(nullptr, CefRect(0, 0, 10, 10), CefBrowserSettings(), "https://a.example/");
  TestWindow* third = NewWindow();
  third->Create(nullptr, CefRect(0, 0, 10, 10), CefBrowserSettings(), "https://a.example/");
  cef::testing::PumpUntilIdle();
  auto context = [](CBrowserWindow* w) { return w->GetBrowser()->GetHost()->GetRequestContext(); };
  EXPECT_EQ(CefString(folder), first->GetCookiePath());
  EXPECT_EQ(CefString(folder), context(first)->GetCachePath());
  // A shared folder gives two distinct contexts on the same storage. A window without a folder
  // still gets a non-global context, on storage of its own.
  EXPECT_FALSE(context(first)->IsSame(context(second)));
  EXPECT_EQ(cef::testing::StorageOf(context(first)), cef::testing::StorageOf(context(second)));
  EXPECT_FALSE(context(third)->IsGlobal());
  EXPECT_NE(cef::testing::StorageOf(context(first)), cef::testing::StorageOf(context(third)));
}

// Every way a window closes: the manager hears of it once, after which the
// host is gone; the browser's end comes last; the object stays usable.
TEST_F(BrowserWindowTest, CloseSequences) {
  // run receives the fixture and an out-parameter, so the loop can check the window that the case
  // made.
  struct Case {
    const char* name;
    std::function<void(BrowserWindowTest&, TestWindow*&)> run;
    Log expected;
  };
  const Log normal = {"closing", "manager told", "browser closed"};
  const Case cases[] = {
      {"the manager's WM_CLOSE",
       [](BrowserWindowTest& t, TestWindow*& w) {
         w = t.Open();
         EXPECT_TRUE(w->RequestClose());
       },
       normal},
      {"the page closes itself",
       [](BrowserWindowTest& t, TestWindow*& w) {
         w = t.Open();
         cef::testing::PageClosesItself(w->GetBrowser()->GetIdentifier());
       },
       normal},
      {"a second WM_CLOSE while closing",
       [](BrowserWindowTest& t, TestWindow*& w) {
         w = t.Open();
         // Calling OnBrowserClosing directly puts the window in its closing state. The WM_CLOSE
         // that follows must not repeat "closing" or tell the manager twice.
         w->OnBrowserClosing(w->GetBrowser());
         SendMessageW(w->GetHostWindow(), WM_CLOSE, 0, 0);
       },
       {"closing", "manager told", "browser closed"}},
      {"no handler",
       [](BrowserWindowTest& t, TestWindow*& w) {
         // Without a handler no browser is made, so WM_CLOSE tells the manager at once, with the "
         // (no browser)" suffix, and no browser end follows.
         w = t.NewWindow();
         w->no_handler = true;
         w->Create(nullptr, CefRect(0, 0, 10, 10), CefBrowserSettings(), "https://a.example/");
         cef::testing::PumpUntilIdle();
         SendMessageW(w->GetHostWindow(), WM_CLOSE, 0, 0);
       },
       {"manager told (no browser)"}},
      {"WM_CLOSE before the browser",
       [](BrowserWindowTest& t, TestWindow*& w) {
         w = t.NewWindow();
         w->Create(nullptr, CefRect(0, 0, 10, 10), CefBrowserSettings(), "https://a.example/");
         // Before the pump the browser does not exist yet. WM_CLOSE returns 0 and leaves the host
         // up, and the close completes normally once the pump delivers the browser.
         EXPECT_EQ(0, SendMessageW(w->GetHostWindow(), WM_CLOSE, 0, 0));
         EXPECT_TRUE(IsWindow(w->GetHostWindow()));
       },
       normal},
  };
  // The log is cleared for each case. After pumping, every case must leave a null host, a
  // RequestClose that returns false, and an object whose getters still answer.
  for (const Case& c : cases) {
    log_.clear();
    TestWindow* window = nullptr;
    c.run(*this, window);
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(c.expected, log_) << c.name;
    EXPECT_EQ(nullptr, window->GetHostWindow()) << c.name;
    EXPECT_FALSE(window->RequestClose()) << c.name;
    EXPECT_EQ(CefString(), window->GetCookiePath()) << c.name;  // still a live object
  }
  // No case may leave a browser open.
  EXPECT_TRUE(cef::testing::OpenBrowsers().empty());
}

TEST_F(BrowserWindowTest, AClosedWindowWhoseBrowserNeverArrivesStaysOpen) {
  cef::testing::FailNextBrowserCreation();
  TestWindow* window = Open();
  // RequestClose accepts the close, but the close waits for a browser that never comes: the host
  // stays and nothing is logged.
  EXPECT_TRUE(window->RequestClose());
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(IsWindow(window->GetHostWindow()));
  EXPECT_TRUE(log_.empty());
}

// The opener's client hands each popup to a new window, as the browser
// manager does.
class PopupOpener : public client::ClientHandler {
 public:
  // The opener handler has no window delegate. make_ supplies the window that each popup is given
  // to.
  explicit PopupOpener(std::function<TestWindow*()> make)
      : ClientHandler(nullptr, "https://opener.example/"), make_(std::move(make)) {}
  // Returning false lets CEF go on making the popup with the info and client that InitAsPopup
  // filled in; copies of both are kept for the assertions.
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, const CefString&,
                     CefLifeSpanHandler::WindowOpenDisposition, bool, const CefPopupFeatures& features,
                     CefWindowInfo& info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool*) override {
    window = make_();
    window->InitAsPopup(features, info, client, settings);
    // With close_at_once, the close is requested before CEF has made the popup's browser.
    if (close_at_once) requested_close = window->RequestClose();
    given_info = info;
    given_client = client;
    return false;
  }
  TestWindow* window = nullptr;
  bool close_at_once = false;
  bool requested_close = false;
  CefWindowInfo given_info;
  CefRefPtr<CefClient> given_client;

 private:
  std::function<TestWindow*()> make_;
};

TEST_F(BrowserWindowTest, PopupsThatCefCreates) {
  struct Case {
    const char* name;
    CefPopupFeatures features;
    RECT rect;
    RECT host;
  };
  // Sets each feature value together with its "Set" flag.
  auto features = [](int x, int xs, int y, int ys, int w, int ws, int h, int hs) {
    CefPopupFeatures f;
    f.x = x, f.xSet = xs, f.y = y, f.ySet = ys, f.width = w, f.widthSet = ws, f.height = h, f.heightSet = hs;
    return f;
  };
  // The window keeps x,y,x+w,y+h for the fields that are set, and zero otherwise: position only
  // gives 30,40,0,0 and a host at the default place. Size only gives 0,0,300,200, and all gives
  // 30,40,330,240.
  const Case cases[] = {
      {"none", CefPopupFeatures(), {0, 0, 0, 0}, {0, 0, 800, 600}},
      {"position only", features(30, 1, 40, 1, 0, 0, 0, 0), {30, 40, 0, 0}, {0, 0, 800, 600}},
      {"size only", features(0, 0, 0, 0, 300, 1, 200, 1), {0, 0, 300, 200}, {0, 0, 300, 200}},
      {"all", features(30, 1, 40, 1, 300, 1, 200, 1), {30, 40, 330, 240}, {30, 40, 330, 240}},
  };
  TestWindow* opener_window = Open(CefRect(0, 0, 100, 100), "https://opener.example/");
  for (const Case& c : cases) {
    CefRefPtr<PopupOpener> opener = new PopupOpener([this] { return NewWindow(); });
    // A second browser in the first one's render process, whose client is the PopupOpener, so
    // popups opened from it reach OnBeforePopup.
    const int opener_id = cef::testing::CreateBrowser(
        cef::testing::RenderProcessOf(opener_window->GetBrowser()->GetIdentifier()), "https://opener.example/",
        opener.get());
    cef::testing::OpenPopup(opener_id, "https://popup.example/", c.features);
    cef::testing::PumpUntilIdle();
    TestWindow* popup = opener->window;
    ASSERT_NE(nullptr, popup) << c.name;
    EXPECT_TRUE(popup->IsPopup());
    EXPECT_EQ(c.rect, popup->rect()) << c.name;
    // CEF is asked for a child of the dispatcher's window with zero geometry and the popup's own
    // handler, started without a URL; the browser then ends up parented to the popup's own host.
    EXPECT_EQ(dispatcher_->GetHWND(), opener->given_info.parent_window);
    EXPECT_EQ(0x56010000u, opener->given_info.style);
    EXPECT_EQ(0, opener->given_info.width + opener->given_info.height + opener->given_info.x + opener->given_info.y);
    EXPECT_EQ(popup->handler().get(), opener->given_client.get());
    EXPECT_NE(opener.get(), popup->handler().get());
    EXPECT_EQ("", popup->handler()->GetStartUrl());
    const HWND host = popup->GetHostWindow();
    ASSERT_TRUE(IsWindow(host)) << c.name;
    EXPECT_TRUE(IsWindowVisible(host));
    EXPECT_FALSE(GetWindowLongW(host, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(c.host, Rect(host)) << c.name;
    EXPECT_EQ(host, GetParent(BrowserHwnd(popup)));
    EXPECT_EQ(c.host, Rect(BrowserHwnd(popup))) << c.name;
    EXPECT_EQ(CefString("https://popup.example/"), popup->GetBrowser()->GetMainFrame()->GetURL());
    // The opener browser is destroyed in each round; the popup windows stay owned by the fixture
    // until TearDown.
    cef::testing::DestroyBrowser(opener_id);
    cef::testing::PumpUntilIdle();
  }
}

// The manager may close a popup before CEF has made its browser: the close
// waits for the browser.
TEST_F(BrowserWindowTest, RequestCloseOnAPopupStillWaitingForItsBrowser) {
  CefRefPtr<PopupOpener> opener = new PopupOpener([this] { return NewWindow(); });
  opener->close_at_once = true;
  const int opener_id =
      cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://opener.example/", opener.get());
  cef::testing::OpenPopup(opener_id, "https://popup.example/");
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(opener->requested_close);
  // The close that was requested early completes in full once the browser arrives, and only the
  // opener's browser is left open.
  EXPECT_EQ((Log{"closing", "manager told", "browser closed"}), log_);
  EXPECT_EQ((std::vector<int>{opener_id}), cef::testing::OpenBrowsers());
  cef::testing::DestroyBrowser(opener_id);
  cef::testing::PumpUntilIdle();
}

TEST_F(BrowserWindowTest, CookieFolders) {
  // The manual clock holds time still, so the three folders below are all named in the same
  // second.
  win32::testing::ManualClockScope clock;
  TestWindow* window = NewWindow();
  const std::string base = dir_.Path("data/Kestrel/ZEL/cookie");
  // Passing true gives the fixed "gen-cookies" folder and creates the base folder on the way.
  EXPECT_EQ(CefString(base + "/gen-cookies"), window->MakeCookiePath(true));
  EXPECT_TRUE(std::filesystem::is_directory(base));
  // Three windows in one second: three folders, each made and different.
  std::vector<std::string> folders;
  // Each name starts with the same 14-character first name. A later name in the same second adds a
  // '-' after it, at offset base.size()+15, so all three folders exist and differ.
  for (int i = 0; i < 3; ++i) folders.push_back(window->MakeCookiePath(false).ToString());
  const std::string first = std::filesystem::path(folders[0]).filename().string();
  EXPECT_EQ(14u, first.size());
  for (const std::string& folder : folders) {
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_EQ(base + "/" + first, folder.substr(0, base.size() + 15));
  }
  EXPECT_NE(folders[1], folders[2]);
  EXPECT_EQ('-', folders[1][base.size() + 15]);
}

// A folder that cannot be made for another reason ends the search at once.
TEST_F(BrowserWindowTest, ACookieFolderThatCannotBeMadeIsReported) {
  win32::testing::ManualClockScope clock;
  test_support::LogCapture log;
  // The base path is a file, so the first folder fails to be made for a reason other than already
  // existing.
  const std::string base = dir_.WriteFile("data/Kestrel/ZEL/cookie", "a file, not a folder");
  const std::string path = NewWindow()->MakeCookiePath(false).ToString();
  // The search stops at the first name, base plus "/" plus 14 characters, without creating it, and
  // logs exactly one error.
  EXPECT_EQ(base.size() + 15, path.size());
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(1u, log.Find(google::GLOG_ERROR, "create cookie folder " + path + " failed").size());
}

TEST_F(BrowserWindowTest, TheTitleGoesToTheHostWindow) {
  TestWindow* top = Open();
  TestWindow* child = NewWindow();
  child->child_host = true;
  // The child window's host is a child of the top window's host, so each title must go to its own
  // host and not to the top-level window.
  child->Create(top->GetHostWindow(), CefRect(), CefBrowserSettings(), "https://a.example/");
  cef::testing::PumpUntilIdle();
  cef::testing::ChangeTitle(top->GetBrowser()->GetIdentifier(), "Top");
  // The UTF-8 title must come out as the same wide text in the host's caption.
  cef::testing::ChangeTitle(child->GetBrowser()->GetIdentifier(), "Título");
  cef::testing::PumpUntilIdle();
  wchar_t text[16] = {};
  GetWindowTextW(child->GetHostWindow(), text, 16);
  EXPECT_STREQ(L"Título", text);
  GetWindowTextW(top->GetHostWindow(), text, 16);
  EXPECT_STREQ(L"Top", text) << "the child's title stays in its own host";
}

// CEF may call a handler after its window object is gone: the OnBeforeClose
// of a host window that went with its window object, or page events of a
// browser whose window was deleted while it was still open (a popup at
// shutdown). The window detaches itself from its handler, so they reach no
// one.
TEST_F(BrowserWindowTest, CallbacksAfterTheWindowIsDeletedReachNoOne) {
  // host_first destroys the host and then deletes the object. Otherwise the object is deleted
  // while its browser is open, and the host is destroyed afterwards.
  const struct {
    const char* name;
    bool host_first;  // else the window object goes while its browser is open
  } cases[] = {{"host window, then the window object", true}, {"window object, then the host window", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow* window = Open();
    const int id = window->GetBrowser()->GetIdentifier();
    const HWND host = window->GetHostWindow();
    // The title change and the focus are queued before the deletion, so they are delivered after
    // it.
    cef::testing::ChangeTitle(id, "late");
    cef::testing::GiveFocus(id);
    if (c.host_first) DestroyWindow(host);
    // Deletes the TestWindow; "window" dangles from here on and is not touched again.
    windows_.back().reset();
    // The log is cleared after the deletion, so a close report from destroying the host first does
    // not count; only the callbacks that arrive later do.
    log_.clear();
    cef::testing::PumpUntilIdle();
    if (!c.host_first) {
      DestroyWindow(host);
      cef::testing::PumpUntilIdle();
    }
    EXPECT_EQ(Log{}, log_);
    EXPECT_EQ(std::vector<int>{}, cef::testing::OpenBrowsers());
  }
}

TEST_F(BrowserWindowTest, OnlyWebAddressesAreOpenedOutside) {
  // Only http and https are opened, with the scheme matched regardless of case; other schemes, an
  // empty string and lookalike schemes are not.
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {{"http://a.example/x", true},   {"https://a.example/y", true}, {"HTTPS://a.example/z", true},
               {"ftp://a.example/", false},    {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
               {"", false},                    {"httpx://a.example/", false}};
  TestWindow* window = NewWindow();
  for (const Case& c : cases) {
    win32::testing::ClearShellExecuteLog();
    window->OnOpenUrl(c.url);
    const auto calls = win32::testing::ShellExecuteLog();
    ASSERT_EQ(c.opened ? 1u : 0u, calls.size()) << c.url;
    if (!c.opened) continue;
    // Each opened address reaches ShellExecute with no owner window, the "open" verb, the address
    // as the file, no parameters or directory, and SW_SHOWDEFAULT.
    EXPECT_EQ(nullptr, calls[0].hwnd);
    EXPECT_EQ(L"open", calls[0].verb);
    EXPECT_EQ(CefString(c.url).ToWString(), calls[0].file);
    EXPECT_EQ(L"", calls[0].parameters);
    EXPECT_EQ(L"", calls[0].directory);
    EXPECT_EQ(SW_SHOWDEFAULT, calls[0].show);
  }
}

TEST_F(BrowserWindowTest, ReloadFromAWorkerRunsOnTheUiQueue) {
  TestWindow* window = Open();
  const int id = window->GetBrowser()->GetIdentifier();
  // Reload from a worker thread is only queued: no reload happens until the UI queue is pumped.
  // PasteIntoPage from the test's thread acts at once.
  std::thread([window] { window->Reload(); }).join();
  EXPECT_EQ(0, cef::testing::Reloads(id));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(1, cef::testing::Reloads(id));
  window->PasteIntoPage();
  EXPECT_EQ(1, cef::testing::Pastes(id));
  cef::testing::FailNextBrowserCreation();
  TestWindow* bare = Open();
  // A window without a browser takes Reload and PasteIntoPage, and the pump delivers whatever they
  // queued.
  bare->Reload();
  bare->PasteIntoPage();
  cef::testing::PumpUntilIdle();
}

}  // namespace
}  // namespace browser_window_test
