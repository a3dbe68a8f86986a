// Popups and DevTools that pages open, end to end: a page of a real browser
// window under the real browser manager, driven through the CEF stand-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/GeneralSettings.h"
#include "base/common/PathUtil.h"
#include "browser/client_handler.h"
#include "browser_manager_fixture.h"
#include "include/base/cef_bind.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "win32/testing/shell_driver.h"

namespace {

using client::ClientHandler;

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

bool Contains(const std::vector<CBrowserWindow*>& windows, CBrowserWindow* window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The manager of the manager's tests, as the application context's.
class PopupsTest : public browser_manager_test::BrowserManagerTest {
 protected:
  void SetUp() override {
    BrowserManagerTest::SetUp();
    CMainContext::GetInstance()->m_pBrowserManager = manager_.get();
    win32::testing::ClearShellExecuteLog();
  }
  void TearDown() override {
    // A quit takes whatever a test left open.
    manager_->CloseAll();
    cef::testing::PumpUntilIdle();
    EXPECT_TRUE(manager_->IsAllClosed());
    EXPECT_TRUE(cef::testing::OpenBrowsers().empty());
    CMainContext::GetInstance()->m_pBrowserManager = nullptr;
    BrowserManagerTest::TearDown();
  }

  // "zel.ini" with these lines in section "ZEL"; the general settings exist.
  void Settings(const std::string& lines) {
    dir_.WriteFile("data/Kestrel/ZEL/zel.ini", "[ZEL]\n" + lines);
    CMainContext* context = CMainContext::GetInstance();
    if (!context->m_pGeneralSettings) context->m_pGeneralSettings = new CGeneralSettings(nullptr);
  }

  // A window of the program's own with its page, as the picture viewer opens.
  CBrowserWindow* OpenOpener() {
    manager_->OpenPopupWindow("https://opener.example/", dir_.Path("data/cookie/opener"));
    cef::testing::PumpUntilIdle();
    CBrowserWindow* opener = manager_->GetPopups().back();
    EXPECT_TRUE(opener->GetBrowser());
    return opener;
  }
  // Every popup window closes, without a quit.
  void ClosePopups() {
    for (CBrowserWindow* popup : manager_->GetPopups()) PostMessageW(popup->GetHostWindow(), WM_CLOSE, 0, 0);
    cef::testing::PumpUntilIdle();
    EXPECT_TRUE(manager_->GetPopups().empty());
  }
  static int Id(CBrowserWindow* window) { return window->GetBrowser()->GetIdentifier(); }
  static HWND BrowserHwnd(CBrowserWindow* window) { return window->GetBrowser()->GetHost()->GetWindowHandle(); }
};

// "PopupDefault" on (or missing, which reads as on): the popup is cancelled,
// the manager never hears of it, and the opener's window opens web targets
// outside the program.
TEST_F(PopupsTest, WithPopupDefaultOnTargetsOpenOutside) {
  struct Case {
    const char* settings;
    const char* target;
    bool opened;
  };
  const Case cases[] = {
      {"PopupDefault=1\n", "https://out.example/a?b=1&c=2", true},
      {"PopupDefault=1\n", "javascript:alert(1)", false},
      {"", "http://out.example/b", true},
  };
  CBrowserWindow* opener = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Settings(c.settings);
    if (!opener) opener = OpenOpener();
    win32::testing::ClearShellExecuteLog();
    cef::testing::OpenPopup(Id(opener), c.target);
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(std::vector<CBrowserWindow*>{opener}, manager_->GetPopups());
    EXPECT_EQ(std::vector<int>{Id(opener)}, cef::testing::OpenBrowsers());
    const auto calls = win32::testing::ShellExecuteLog();
    ASSERT_EQ(c.opened ? 1u : 0u, calls.size());
    if (c.opened) {
      EXPECT_EQ(CefString(c.target).ToWString(), calls[0].file);
    }
  }
}

// Otherwise a plain window joins the popup list, CEF makes the popup with
// its window info and client, and the window adopts it into a top-level
// host at the page's rectangle or the system's default.
TEST_F(PopupsTest, OtherwiseTheManagerHostsThePopup) {
  struct Case {
    const char* name;
    std::optional<std::string> settings;  // none: no general settings
    CefPopupFeatures features;
    RECT host;
  };
  CefPopupFeatures placed;
  placed.x = 30, placed.xSet = 1, placed.y = 40, placed.ySet = 1;
  placed.width = 300, placed.widthSet = 1, placed.height = 200, placed.heightSet = 1;
  const Case cases[] = {
      {"no general settings, no features", std::nullopt, CefPopupFeatures(), {0, 0, 800, 600}},
      {"PopupDefault off, placed by the page", std::string("PopupDefault=0\n"), placed, {30, 40, 330, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.settings) Settings(*c.settings);
    CBrowserWindow* opener = OpenOpener();
    cef::testing::OpenPopup(Id(opener), "https://popup.example/", c.features);
    cef::testing::PumpUntilIdle();
    const auto popups = manager_->GetPopups();
    ASSERT_EQ(2u, popups.size());
    CBrowserWindow* popup = popups.back();
    EXPECT_TRUE(popup->IsPopup());
    ASSERT_TRUE(popup->GetBrowser());
    EXPECT_TRUE(popup->GetBrowser()->IsPopup());
    EXPECT_EQ(CefString("https://popup.example/"), popup->GetBrowser()->GetMainFrame()->GetURL());
    // Made with the window's client and a child window of the manager's
    // style, then moved into the window's own top-level host.
    EXPECT_NE(opener->GetBrowser()->GetHost()->GetClient().get(), popup->GetBrowser()->GetHost()->GetClient().get());
    auto* handler = dynamic_cast<ClientHandler*>(popup->GetBrowser()->GetHost()->GetClient().get());
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ("", handler->GetStartUrl());
    EXPECT_EQ(0x56010000, GetWindowLongW(BrowserHwnd(popup), GWL_STYLE));
    const HWND host = popup->GetHostWindow();
    ASSERT_TRUE(IsWindow(host));
    EXPECT_EQ(host, GetParent(BrowserHwnd(popup)));
    EXPECT_TRUE(IsWindowVisible(host));
    EXPECT_FALSE(GetWindowLongW(host, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(Text(c.host), Text(Rect(host)));
    ClosePopups();
  }
}

// A popup whose page closes itself and, at the quit, every other one move
// to the closed list.
TEST_F(PopupsTest, PopupsEndInTheClosedList) {
  Settings("PopupDefault=0\n");
  CBrowserWindow* opener = OpenOpener();
  cef::testing::OpenPopup(Id(opener), "https://popup.example/1");
  cef::testing::OpenPopup(Id(opener), "https://popup.example/2");
  cef::testing::PumpUntilIdle();
  const auto popups = manager_->GetPopups();
  ASSERT_EQ(3u, popups.size());
  CBrowserWindow* first = popups[1];
  CBrowserWindow* second = popups[2];

  cef::testing::PageClosesItself(Id(first));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<CBrowserWindow*>{opener, second}), manager_->GetPopups());
  EXPECT_EQ(std::vector<CBrowserWindow*>{first}, manager_->GetClosedWindows());
  EXPECT_EQ(nullptr, first->GetHostWindow());

  manager_->CloseAll();
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(manager_->GetPopups().empty());
  const auto closed = manager_->GetClosedWindows();
  EXPECT_EQ(3u, closed.size());
  EXPECT_TRUE(Contains(closed, opener) && Contains(closed, second));
  EXPECT_TRUE(cef::testing::OpenBrowsers().empty());
}

// The picture viewer: the program folder's "pic.html", "?img=" and the
// picture address as given, in a popup on the page's cookie folder.
TEST_F(PopupsTest, ThePictureViewerAddress) {
  const std::string picture = "https://img.example/a b.png?w=1&h=%41#top";
  const std::string cookies = dir_.Path("data/cookie/page");
  manager_->ShowBigPicture(picture, cookies);
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(1u, manager_->GetPopups().size());
  CBrowserWindow* viewer = manager_->GetPopups()[0];
  ASSERT_TRUE(viewer->GetBrowser());
  const std::wstring expected = JoinPath(GetModuleDirectory(), L"pic.html") + L"?img=" + CefString(picture).ToWString();
  EXPECT_EQ(expected, viewer->GetBrowser()->GetMainFrame()->GetURL().ToWString());
  EXPECT_EQ(CefString(cookies), viewer->GetCookiePath());
}

// DevTools with "devtool" 1, command by command from the page's menu.
TEST_F(PopupsTest, DevToolsFromTheContextMenu) {
  Settings("devtool=1\n");
  CBrowserWindow* opener = OpenOpener();
  const int page = Id(opener);
  struct Step {
    int command;
    int x, y;
    bool handled;
    size_t devtools_windows;  // in the popup list
    const char* show;         // what ShowDevTools did: "made", "focused" or nothing
    std::optional<std::pair<int, int>> inspected;
  };
  const std::optional<std::pair<int, int>> none;
  const Step steps[] = {
      {26500, 3, 4, true, 1, "made", none},
      {26500, 3, 4, true, 1, "focused", none},
      {26502, 15, 25, true, 1, "focused", std::make_pair(15, 25)},
      {26501, 3, 4, true, 0, nullptr, none},
      {26501, 3, 4, true, 0, nullptr, none},
      {26500, 3, 4, true, 1, "made", none},
      {26503, 3, 4, false, 1, nullptr, none},
      {MENU_ID_BACK, 3, 4, false, 1, nullptr, none},
  };
  std::vector<int> devtools_browsers;
  size_t shows = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("command " + std::to_string(s.command));
    cef::testing::RightClick(page, CM_TYPEFLAG_PAGE, s.x, s.y);
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(std::optional<bool>(s.handled), cef::testing::ChooseMenuCommand(page, s.command));
    cef::testing::PumpUntilIdle();
    const auto popups = manager_->GetPopups();
    ASSERT_EQ(1 + s.devtools_windows, popups.size());
    const auto all_shows = cef::testing::DevToolsShows(page);
    ASSERT_EQ(shows + (s.show ? 1 : 0), all_shows.size());
    shows = all_shows.size();
    if (s.show) {
      const auto& show = all_shows.back();
      EXPECT_EQ(std::string(s.show) == "made", show.created);
      EXPECT_EQ(s.inspected, show.inspect_at);
      if (show.created) devtools_browsers.push_back(show.devtools_id);
      EXPECT_EQ(devtools_browsers.back(), show.devtools_id);
    }
    EXPECT_EQ(s.devtools_windows ? devtools_browsers.back() : 0, cef::testing::DevToolsOf(page));
    if (!s.devtools_windows) continue;
    // The DevTools browser lives in a window of the manager: a top-level
    // host at the system's default place.
    CBrowserWindow* devtools = popups.back();
    ASSERT_TRUE(devtools->GetBrowser());
    EXPECT_EQ(devtools_browsers.back(), Id(devtools));
    EXPECT_EQ(0u, devtools->GetBrowser()->GetMainFrame()->GetURL().ToString().rfind("chrome-devtools:", 0));
    EXPECT_EQ(devtools->GetHostWindow(), GetParent(BrowserHwnd(devtools)));
    EXPECT_FALSE(GetWindowLongW(devtools->GetHostWindow(), GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(Text(RECT{0, 0, 800, 600}), Text(Rect(devtools->GetHostWindow())));
    if (s.show && !all_shows.back().created) {
      EXPECT_EQ(BrowserHwnd(devtools), GetFocus());
    }
  }
  ASSERT_EQ(2u, devtools_browsers.size());
  EXPECT_NE(devtools_browsers[0], devtools_browsers[1]);
  // The first DevTools window went the normal way.
  EXPECT_EQ(1u, manager_->GetClosedWindows().size());
}

// Called on another thread, OpenDevToolsPopup runs on the UI queue: the
// window is prepared there, not on the caller's thread. The popup list is
// read on the UI queue only, just before and after the call's own task.
TEST_F(PopupsTest, OpenDevToolsPopupFromTheIoQueueRunsOnTheUiQueue) {
  CBrowserWindow* opener = OpenOpener();
  CefRefPtr<ClientHandler> handler = dynamic_cast<ClientHandler*>(opener->GetBrowser()->GetHost()->GetClient().get());
  ASSERT_TRUE(handler);
  CBrowserManager* manager = manager_.get();
  size_t popups_before = 0;
  size_t popups_after = 0;
  bool on_io = false;
  bool counted_on_ui = true;
  CefPostTask(TID_IO, base::Bind(
                          [](ClientHandler* handler, CefRefPtr<CefBrowser> browser, CBrowserManager* manager,
                             size_t* before, size_t* after, bool* on_io, bool* counted_on_ui) {
                            *on_io = CefCurrentlyOn(TID_IO);
                            const auto count = [](CBrowserManager* manager, size_t* popups, bool* on_ui) {
                              *on_ui = *on_ui && CefCurrentlyOn(TID_UI);
                              *popups = manager->GetPopups().size();
                            };
                            CefPostTask(TID_UI, base::Bind(count, manager, before, counted_on_ui));
                            handler->OpenDevToolsPopup(browser, CefPoint(5, 6));
                            CefPostTask(TID_UI, base::Bind(count, manager, after, counted_on_ui));
                          },
                          handler.get(), opener->GetBrowser(), manager, &popups_before, &popups_after, &on_io,
                          &counted_on_ui));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(on_io);
  EXPECT_TRUE(counted_on_ui);
  EXPECT_EQ(1u, popups_before) << "nothing was prepared on the IO queue";
  EXPECT_EQ(2u, popups_after);
  EXPECT_EQ(2u, manager_->GetPopups().size());
  const auto shows = cef::testing::DevToolsShows(Id(opener));
  ASSERT_EQ(1u, shows.size());
  EXPECT_TRUE(shows[0].created);
  EXPECT_EQ(std::make_optional(std::make_pair(5, 6)), shows[0].inspect_at);
}

}  // namespace
