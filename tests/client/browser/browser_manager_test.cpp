// The browser manager's windows, layout, active and focused window, account
// list, popups and page events.
#include "browser/BrowserManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "DeploymentSettings.h"
#include "base/common/PathUtil.h"
#include "base/common/Utf8.h"
#include "LogCapture.h"
#include "browser/value_conversion.h"
#include "browser_manager_fixture.h"
#include "windows/NotificationList.h"
#include "win32/testing/message_driver.h"

namespace browser_manager_test {
namespace {

// CreateCarrierWindow returns 1 both times, and the second call returns the same handle, so one
// carrier exists per manager. The window's user data holds the manager's address.
// IsWechatCarrierVisible turns true after a plain ShowWindow from outside, so it reads the
// window's own state.
TEST_F(BrowserManagerTest, TheCarrierIsAHiddenChildOfTheHostMadeOnce) {
  const HWND host = g_hHostWindow;
  // Asserted because every later check needs a real carrier handle.
  ASSERT_EQ(manager_->CreateCarrierWindow(host), 1);
  const HWND carrier = manager_->GetWechatCarrier();
  ASSERT_TRUE(IsWindow(carrier));
  wchar_t name[128] = {};
  GetClassNameW(carrier, name, 128);
  EXPECT_EQ(std::wstring(name), L"KSWechatBrowser{5BE2E011-08A2-4F32-B950-70D7210AA61C}");
  // The style is compared as a whole value, so any extra or missing bit fails.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(carrier, GWL_STYLE)), 0x40000008u);
  EXPECT_EQ(GetParent(carrier), host);
  EXPECT_EQ(GetWindowLongPtrW(carrier, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(manager_.get()));
  RECT rect;
  GetWindowRect(carrier, &rect);
  // The carrier has no size of its own until a layout gives it one; the Layout test sizes it on a
  // switch.
  EXPECT_EQ(rect.right - rect.left, 0);
  EXPECT_EQ(rect.bottom - rect.top, 0);
  EXPECT_FALSE(manager_->IsWechatCarrierVisible());

  EXPECT_EQ(manager_->CreateCarrierWindow(host), 1);
  EXPECT_EQ(manager_->GetWechatCarrier(), carrier);
  ShowWindow(carrier, SW_SHOW);
  EXPECT_TRUE(manager_->IsWechatCarrierVisible());

  // A second manager (a later test's) registers the class again after a reset.
  win32::testing::ResetWindowing();
  const HWND other_host = MakeHost();
  // This manager is built with a null argument and lives on the stack, so it is destroyed when the
  // test ends.
  CBrowserManager other(nullptr);
  EXPECT_EQ(other.CreateCarrierWindow(other_host), 1);
}

TEST_F(BrowserManagerTest, WithoutAParentThereIsNoCarrierAndNoWorkbench) {
  // A handle that names no window gives 0 and leaves the carrier null.
  EXPECT_EQ(manager_->CreateCarrierWindow(reinterpret_cast<HWND>(0x5eed)), 0);
  EXPECT_EQ(manager_->GetWechatCarrier(), nullptr);
  EXPECT_FALSE(manager_->IsWechatCarrierVisible());
  g_hHostWindow = nullptr;  // no browser host child window
  // CreateWorkbench depends on g_hHostWindow. With it null, the call returns 0 and makes neither
  // the carrier nor the workbench.
  EXPECT_EQ(manager_->CreateWorkbench(), 0);
  EXPECT_EQ(manager_->GetWechatCarrier(), nullptr);
  EXPECT_EQ(manager_->GetWorkbenchWindow(), nullptr);
}

TEST_F(BrowserManagerTest, TheWorkbenchFillsTheBrowserHostChildWindow) {
  StartWorkbench();
  // StartWorkbench also puts the carrier under the browser host child window.
  EXPECT_EQ(GetParent(manager_->GetWechatCarrier()), g_hHostWindow);
  RecordingWorkbench* workbench = manager_->workbench();
  ASSERT_NE(workbench, nullptr);
  ASSERT_TRUE(workbench->GetBrowser());
  EXPECT_EQ(GetParent(workbench->GetHostWindow()), g_hHostWindow);
  // The workbench's host takes the whole rectangle of the browser host child window.
  EXPECT_EQ(Rect(workbench->GetHostWindow()), Rect(g_hHostWindow));
  // GetWorkbench hands out the same object, seen through its handler interface.
  EXPECT_EQ(manager_->GetWorkbench(), static_cast<IClientHandlerOperationInterface*>(workbench));
  // Made once.
  EXPECT_EQ(manager_->CreateWorkbench(), 1);
  // The repeated CreateWorkbench kept the first workbench object.
  EXPECT_EQ(manager_->GetWorkbenchWindow(), workbench);
}

// A WeChat window: hidden child of the carrier, its own cookie folder, the
// web-WeChat start page; Resize fills the carrier.
TEST_F(BrowserManagerTest, AWechatWindowLivesHiddenInTheCarrier) {
  StartWorkbench();
  CWechatBrowserWindow* first = manager_->CreateWechatWindow();
  CWechatBrowserWindow* second = manager_->CreateWechatWindow();
  cef::testing::PumpUntilIdle();
  // Both windows are listed only after pumping. The first one created stays at the front, so the
  // list keeps creation order.
  ASSERT_EQ(manager_->GetWechatWindows().size(), 2u);
  EXPECT_EQ(manager_->GetWechatWindows().front(), first);
  for (CWechatBrowserWindow* window : {first, second}) {
    const HWND host = window->GetHostWindow();
    ASSERT_TRUE(IsWindow(host));
    EXPECT_EQ(GetParent(host), manager_->GetWechatCarrier());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(host, GWL_STYLE)), 0x40000008u);
    // The buffer is seeded with 'x', so an empty string proves GetWindowTextW wrote an empty title
    // rather than leaving the buffer untouched.
    wchar_t text[16] = {L'x'};
    GetWindowTextW(host, text, 16);
    EXPECT_EQ(std::wstring(text), L"");
    // Zero width until Resize or a switch lays the window out.
    EXPECT_EQ(Rect(host).right - Rect(host).left, 0);
    ASSERT_TRUE(window->GetBrowser());
    // The start page is WECHAT_ORIGIN_1 with "?lang=zh_CN" appended.
    EXPECT_EQ(window->GetBrowser()->GetMainFrame()->GetURL().ToString(), std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
    // Uin and nick stay empty until the page logs in.
    EXPECT_EQ(window->GetUin().ToString(), "");
    EXPECT_EQ(window->GetNick().ToString(), "");
  }
  const std::string cookies = dir_.Path("data/Kestrel/ZEL/cookie/");
  // Each window's cookie folder lies under the shared cookie directory and differs from every
  // other window's.
  EXPECT_EQ(first->GetCookiePath().ToString().compare(0, cookies.size(), cookies), 0);
  EXPECT_NE(first->GetCookiePath(), second->GetCookiePath());
  // Resize sets the host's client area directly: 300 x 200 gives a client rect of right 300,
  // bottom 200.
  first->Resize(300, 200);
  RECT client;
  GetClientRect(first->GetHostWindow(), &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  // Creating windows does not make any of them active.
  EXPECT_EQ(manager_->GetActiveWechat(), nullptr);
}

// Popups the program opens: top-level at 200, 200, 1000 x 800 with the
// cookie folder given; the picture viewer is one of them. Closed ones stay
// valid until the manager goes.
TEST_F(BrowserManagerTest, OpenPopupWindowAndShowBigPicture) {
  StartWorkbench();
  const std::string cookies = dir_.Path("data/Kestrel/ZEL/cookie/gen-cookies");
  manager_->OpenPopupWindow("https://page.example/a", cookies);
  manager_->ShowBigPicture("https://img.example/p.png?x=1", cookies + "-2");
  cef::testing::PumpUntilIdle();
  const std::vector<CBrowserWindow*> popups = manager_->GetPopups();
  ASSERT_EQ(popups.size(), 2u);
  // The picture viewer is pic.html next to the module. The image URL is appended after "?img=" as
  // it stands, so its own "?x=1" survives unescaped.
  const std::string viewer = WideToUtf8(JoinPath(GetModuleDirectory(), L"pic.html"));
  const std::string urls[] = {"https://page.example/a", viewer + "?img=https://img.example/p.png?x=1"};
  const std::string folders[] = {cookies, cookies + "-2"};
  for (size_t i = 0; i < 2; ++i) {
    CBrowserWindow* popup = popups[i];
    const HWND host = popup->GetHostWindow();
    ASSERT_TRUE(IsWindow(host));
    EXPECT_EQ(GetParent(host), nullptr);
    EXPECT_FALSE(GetWindowLongW(host, GWL_STYLE) & WS_CHILD);
    // 200, 200 plus 1000 x 800 gives right 1200 and bottom 1000 for both popups.
    EXPECT_EQ(Rect(host), (RECT{200, 200, 1200, 1000}));
    EXPECT_EQ(popup->GetCookiePath().ToString(), folders[i]);
    ASSERT_TRUE(popup->GetBrowser());
    EXPECT_EQ(popup->GetBrowser()->GetMainFrame()->GetURL().ToString(), urls[i]);
  }
  // Popups keep their own size when the host is laid out.
  manager_->Resize(640, 480);
  EXPECT_EQ(Rect(popups[0]->GetHostWindow()), (RECT{200, 200, 1200, 1000}));

  // The close is posted, not sent, so it takes effect only in the pump that follows.
  PostMessageW(popups[0]->GetHostWindow(), WM_CLOSE, 0, 0);
  cef::testing::PumpUntilIdle();
  // A closed popup moves from GetPopups to GetClosedWindows. The object stays alive with a null
  // host handle.
  EXPECT_EQ(manager_->GetPopups(), (std::vector<CBrowserWindow*>{popups[1]}));
  EXPECT_EQ(manager_->GetClosedWindows(), (std::vector<CBrowserWindow*>{popups[0]}));
  EXPECT_EQ(popups[0]->GetCookiePath().ToString(), cookies);  // still a live object
  EXPECT_EQ(popups[0]->GetHostWindow(), nullptr);
}

// The client handler's popup path: the window is listed at once, gets its
// browser from CEF and closes like any popup; one closed before CEF made its
// browser closes when the browser arrives.
TEST_F(BrowserManagerTest, PopupsThatCefCreates) {
  StartWorkbench();
  // The opener's handler is tied to the manager, so popups its browser asks for end up in the
  // manager's popup list.
  CefRefPtr<PopupHandler> opener = new PopupHandler(manager_.get());
  const int opener_id =
      cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://opener.example/", opener.get());
  CefPopupFeatures features;
  // CEF reads each popup feature only when its Set flag is 1, hence the paired assignments.
  features.x = 30, features.xSet = 1, features.y = 40, features.ySet = 1;
  features.width = 300, features.widthSet = 1, features.height = 200, features.heightSet = 1;
  cef::testing::OpenPopup(opener_id, "https://popup.example/", features);
  cef::testing::PumpUntilIdle();
  std::vector<CBrowserWindow*> popups = manager_->GetPopups();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_TRUE(popups[0]->IsPopup());
  ASSERT_TRUE(popups[0]->GetBrowser());
  EXPECT_EQ(popups[0]->GetBrowser()->GetMainFrame()->GetURL().ToString(), "https://popup.example/");
  // x 30 plus width 300 and y 40 plus height 200 give 30, 40, 330, 240.
  EXPECT_EQ(Rect(popups[0]->GetHostWindow()), (RECT{30, 40, 330, 240}));

  // "toPassport" right as the next popup is asked for: it closes once made.
  opener->after_popup = [this] { manager_->CloseAllWechatWindows(); };
  // No features this time; the close runs in after_popup, before CEF has made this popup's
  // browser.
  cef::testing::OpenPopup(opener_id, "https://popup.example/2");
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(manager_->GetPopups().empty());
  // Two closed windows: the first popup, closed by CloseAllWechatWindows, and the one closed
  // before its browser existed.
  EXPECT_EQ(manager_->GetClosedWindows().size(), 2u);
  // The late popup's browser was destroyed on arrival, leaving only these two.
  EXPECT_EQ(cef::testing::OpenBrowsers().size(), 2u);  // the workbench and the opener
  // The opener is destroyed here so no test browser outlives the test.
  cef::testing::DestroyBrowser(opener_id);
  cef::testing::PumpUntilIdle();
}


// Margins place the carrier; the active window fills it; the workbench fills
// the host.
TEST_F(BrowserManagerTest, Layout) {
  // The host in these numbers is 1200 x 700: the first argument of SetWechatMargins is the left
  // margin and the second the right, while the top offset is fixed at 44.
  StartWorkbench();
  RecordingWechat* first = manager_->AddAccount("1", "a");
  manager_->AddAccount("2", "b");
  cef::testing::PumpUntilIdle();
  const HWND carrier = manager_->GetWechatCarrier();

  // No active window: the carrier stays where it is.
  manager_->SetWechatMargins(100, 20);
  // Without an active window only the workbench is resized, and the carrier keeps its empty rect.
  EXPECT_EQ(Only("workbench Resize"), (Log{"workbench Resize 1200x700"}));
  EXPECT_EQ(Rect(carrier), (RECT{0, 0, 0, 0}));

  manager_->SwitchWechat("1", "a");
  EXPECT_TRUE(manager_->IsWechatCarrierVisible());
  const RECT host = Rect(g_hHostWindow);
  // Left 100 and right 1200 - 20 = 1180 make the carrier 1080 wide; top 44 and bottom 700 make it
  // 656 high.
  EXPECT_EQ(Rect(carrier), (RECT{host.left + 100, host.top + 44, host.left + 1180, host.top + 700}));
  RECT active = {};
  GetClientRect(first->GetHostWindow(), &active);
  // The active window fills the carrier's 1080 x 656 and sits at its origin.
  EXPECT_EQ(active, (RECT{0, 0, 1080, 656}));
  EXPECT_EQ(Rect(first->GetHostWindow()).left, Rect(carrier).left);
  EXPECT_EQ(Rect(first->GetHostWindow()).top, Rect(carrier).top);

  // The same margins again: nothing is laid out; others are.
  log_.clear();
  manager_->SetWechatMargins(100, 20);
  // Unchanged margins trigger no layout at all.
  EXPECT_TRUE(Only("workbench Resize").empty());
  manager_->SetWechatMargins(100, 0);
  EXPECT_EQ(Only("workbench Resize"), (Log{"workbench Resize 1200x700"}));
  GetClientRect(first->GetHostWindow(), &active);
  // With a right margin of 0 the width becomes 1200 - 100 = 1100.
  EXPECT_EQ(active, (RECT{0, 0, 1100, 656}));

  // The host's own size.
  manager_->Resize(800, 600);
  GetClientRect(first->GetHostWindow(), &active);
  // Resize(800, 600) gives 800 - 100 - 0 = 700 by 600 - 44 = 556.
  EXPECT_EQ(active, (RECT{0, 0, 700, 556}));
}

// Which WeChat window is active after each operation, on windows "a", "b",
// "c" (uins 1, 2, 3; all unread) with "b" active.
TEST_F(BrowserManagerTest, ActiveWindow) {
  // One table row per operation: the accounts it starts with, what it does, the nick expected
  // active afterwards, the window calls logged as "nick: call", and how many windows stay open.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> accounts;
    std::function<void(TestManager&)> act;
    const char* active;  // nick, "-" for none
    Log calls;           // what the windows were asked
    size_t windows;      // left open
  };
  const std::vector<std::pair<std::string, std::string>> three = {{"1", "a"}, {"2", "b"}, {"3", "c"}};
  // The rows show a closed active window handing over to the first remaining one ("b" to "a", "a"
  // to "b"). Adding a window makes the new, unnamed one active. Channel ids and jumps for a shared
  // uin reach only the first window with it. Unknown uin or nick pairs change nothing.
  const Case cases[] = {
      {"add", three, [](TestManager& m) { m.AddWechat(); }, "", {": SendReplyList 0"}, 4},
      {"switch", three, [](TestManager& m) { m.SwitchWechat("3", "c"); }, "c", {"c: SendReplyList 0"}, 3},
      {"switch to an unknown account", three, [](TestManager& m) { m.SwitchWechat("3", "b"); }, "b", {}, 3},
      {"close the active one", three, [](TestManager& m) { m.CloseWechat("2", "b"); }, "a",
       {"a: SendReplyList 0"}, 2},
      {"close the first", three,
       [](TestManager& m) {
         // Switching first makes "a" active and logs its SendReplyList; closing it then hands over
         // to "b", which logs a second one.
         m.SwitchWechat("1", "a");
         m.CloseWechat("1", "a");
       },
       "b", {"a: SendReplyList 0", "b: SendReplyList 0"}, 2},
      {"close the only one", {{"2", "b"}}, [](TestManager& m) { m.CloseWechat("2", "b"); }, "-", {}, 0},
      {"close another one", three, [](TestManager& m) { m.CloseWechat("3", "c"); }, "b", {"b: SendReplyList 0"}, 2},
      {"close an unknown one", three, [](TestManager& m) { m.CloseWechat("3", "a"); }, "b", {}, 3},
      {"logged out", three, [](TestManager& m) { m.OnWechatLoggedOut(nullptr, "2", "b"); }, "a", {"a: SendReplyList 0"}, 2},
      {"jump to a contact", three, [](TestManager& m) { m.JumpToContact("1", "Ann", "Boss"); }, "a",
       {"a: ClickItemByName Ann Boss", "a: SendReplyList 0"}, 3},
      {"jump to a contact of the first of two with that uin", {{"7", "a"}, {"7", "b"}},
       [](TestManager& m) { m.JumpToContact("7", "Ann", ""); }, "a",
       {"a: ClickItemByName Ann ", "a: SendReplyList 0"}, 2},
      {"jump for an unknown uin", three, [](TestManager& m) { m.JumpToContact("9", "Ann", ""); }, "b", {}, 3},
      {"channel id", {{"7", "a"}, {"7", "b"}}, [](TestManager& m) { m.SetChannelId("7", 31); }, "b",
       {"a: SetChannelId 31"}, 2},
      {"channel id of an unknown uin", three, [](TestManager& m) { m.SetChannelId("9", 31); }, "b", {}, 3},
      {"text and jump", three,
       [](TestManager& m) {
         // Text and jumps go to the active window. The robot flag adds " robot" to the logged
         // call, and a zero value is passed as given.
         m.InsertTextToActiveWechat(12, "hi", true);
         m.InsertTextToActiveWechat(0, "ho", false);
         m.JumpChatPosition("m1");
       },
       "b", {"b: SendReply 12 hi robot", "b: SendReply 0 ho", "b: JumpToMention m1"}, 3},
      {"logout of all", three, [](TestManager& m) { m.LogoutAllWechats(1); }, "-", {}, 0},
  };
  // Each case runs on a fresh manager, which RenewManager swaps in at the end of the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::LogCapture records;
    StartWorkbench();
    for (const auto& [uin, nick] : c.accounts) manager_->AddAccount(uin, nick);
    cef::testing::PumpUntilIdle();
    for (RecordingWechat* window : manager_->wechats())
      if (window->GetNick() == "b") manager_->SwitchWechat(window->GetUin(), "b");
    // Every window starts with one unread, so a window that becomes active must show 0.
    for (RecordingWechat* window : manager_->wechats()) window->SetUnread(1);
    log_.clear();
    c.act(*manager_);
    cef::testing::PumpUntilIdle();
    Log calls;
    // Window calls are logged as "nick: call", while the workbench's entries have no colon and
    // space and are left out.
    for (const std::string& entry : log_)
      if (entry.find(": ") != std::string::npos) calls.push_back(entry);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(manager_->GetWechatWindows().size(), c.windows);
    CWechatBrowserWindow* active = manager_->GetActiveWechat();
    if (std::string(c.active) == "-") {
      EXPECT_EQ(active, nullptr);
    } else {
      ASSERT_NE(active, nullptr);
      EXPECT_EQ(active->GetNick().ToString(), c.active);
      // "b" was already active before the action, so its unread of 1 is not expected to be
      // cleared.
      if (active->GetNick() != "b") {
        EXPECT_EQ(active->GetUnread(), 0);  // cleared as it became active
      }
      // The active window appears in the list exactly once.
      EXPECT_EQ(std::count(manager_->GetWechatWindows().begin(), manager_->GetWechatWindows().end(), active), 1);
    }
    const auto errors = records.Find(google::GLOG_ERROR, "");
    // Only the unknown switch logs an error, and it comes with this exact text from
    // BrowserManager.cpp.
    if (std::string(c.name) == "switch to an unknown account") {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].message, "switch wechat failed: can't find uin:3, nick:b");
      EXPECT_EQ(errors[0].file, "BrowserManager.cpp");
    } else {
      EXPECT_TRUE(errors.empty());
    }
    RenewManager();
  }
}

// The shown and hidden windows follow the active one.
TEST_F(BrowserManagerTest, OnlyTheActiveWindowIsShownInTheCarrier) {
  StartWorkbench();
  RecordingWechat* a = manager_->AddAccount("1", "a");
  RecordingWechat* b = manager_->AddAccount("2", "b");
  cef::testing::PumpUntilIdle();
  manager_->SwitchWechat("2", "b");
  EXPECT_TRUE(manager_->IsWechatCarrierVisible());
  EXPECT_TRUE(IsWindowVisible(b->GetHostWindow()));
  EXPECT_FALSE(IsWindowVisible(a->GetHostWindow()));
  manager_->SwitchWechat("1", "a");
  EXPECT_TRUE(IsWindowVisible(a->GetHostWindow()));
  EXPECT_FALSE(IsWindowVisible(b->GetHostWindow()));
  // The workbench alone, then back.
  manager_->ShowWechatWindows(false);
  EXPECT_FALSE(manager_->IsWechatCarrierVisible());
  manager_->ShowWechatWindows(true);
  EXPECT_TRUE(manager_->IsWechatCarrierVisible());
  // A new window while the carrier shows: the new one is shown.
  manager_->AddWechat();
  cef::testing::PumpUntilIdle();
  CWechatBrowserWindow* added = manager_->GetActiveWechat();
  EXPECT_TRUE(IsWindowVisible(added->GetHostWindow()));
  EXPECT_FALSE(IsWindowVisible(a->GetHostWindow()));
  // Without an active window everything is hidden.
  manager_->LogoutAllWechats(0);
  manager_->ShowWechatWindows(true);
  EXPECT_FALSE(manager_->IsWechatCarrierVisible());
  for (CWechatBrowserWindow* window : manager_->GetWechatWindows()) EXPECT_FALSE(IsWindowVisible(window->GetHostWindow()));
}

// Timer 3 sweeps the mentions of every account; only the active one sends
// its reply list, which the workbench shows.
TEST_F(BrowserManagerTest, TheMentionSweepReachesEveryAccount) {
  StartWorkbench();
  RecordingWechat* a = manager_->AddAccount("1", "a");
  RecordingWechat* b = manager_->AddAccount("2", "b");
  cef::testing::PumpUntilIdle();
  // Two seconds are enough for the sweep to call ExpireMentions on every account once.
  win32::testing::AdvanceTime(2000);
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(Only("a:"), (Log{"a: ExpireMentions"}));
  EXPECT_EQ(Only("b:"), (Log{"b: ExpireMentions"}));
  manager_->SwitchWechat("2", "b");
  for (RecordingWechat* window : {a, b}) {
    WechatMsg mention;
    mention.IsChatRoom = true;
    mention.isAit = true;
    mention.MsgId = "mention of " + window->GetNick().ToString();
    // The intake tick is set to now, so the mention expires only after MENTION_EXPIRY_MS from
    // here.
    mention.intakeTick = GetTickCount();
    window->GetAccount()->m_mentions.push_back(mention);
  }
  log_.clear();
  // Past the expiry each pending mention moves into its account's reply list, active or not.
  win32::testing::AdvanceTime(MENTION_EXPIRY_MS + 2000);
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(a->GetAccount()->m_replyList.size(), 1u);
  EXPECT_EQ(b->GetAccount()->m_replyList.size(), 1u);
  EXPECT_TRUE(a->GetAccount()->m_mentions.empty());
  const Log lists = Only("updateReplyList");
  // Only one reply list reaches the workbench, and it is the active account's.
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_NE(lists[0].find("mention of b"), std::string::npos);
  // Every sweep of the active account sends its list, and no sweep of the other one does.
  EXPECT_EQ(Only("b: ExpireMentions, list sent").size(), Only("b: ExpireMentions").size());
  EXPECT_TRUE(Only("a: ExpireMentions, list sent").empty());
}

// The account list as the workbench gets it, parsed back.
TEST_F(BrowserManagerTest, TheWechatList) {
  StartWorkbench();
  RecordingWechat* a = manager_->AddAccount("1", "a");
  RecordingWechat* b = manager_->AddAccount("2", "b");
  // The new window becomes active, but the carrier is not shown, and the list then has no
  // "current" entry.
  manager_->AddWechat();  // not logged in yet; active, carrier hidden
  cef::testing::PumpUntilIdle();
  a->SetUnread(1);
  auto parse = [this] { return JsonToDictionary(manager_->BuildWechatListJson()); };

  CefRefPtr<CefDictionaryValue> list = parse();
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->HasKey("current"));
  CefRefPtr<CefListValue> wechats = list->GetList("wechats");
  ASSERT_TRUE(wechats);
  ASSERT_EQ(wechats->GetSize(), 3u);
  // Each row is nick, uin and unread count, in window order, with the window that has not logged
  // in last with empty strings.
  const char* expected[][3] = {{"a", "1", "1"}, {"b", "2", "0"}, {"", "", "0"}};
  for (size_t i = 0; i < 3; ++i) {
    CefRefPtr<CefDictionaryValue> entry = wechats->GetDictionary(i);
    ASSERT_TRUE(entry);
    // Exactly three keys per entry, with unreadCount an integer rather than a string.
    EXPECT_EQ(entry->GetSize(), 3u);
    EXPECT_EQ(entry->GetString("nick").ToString(), expected[i][0]);
    EXPECT_EQ(entry->GetString("uin").ToString(), expected[i][1]);
    EXPECT_EQ(entry->GetType("unreadCount"), VTYPE_INT);
    EXPECT_EQ(std::to_string(entry->GetInt("unreadCount")), expected[i][2]);
  }

  // Shown with "b" active; the dialog id of the chat open there.
  struct DialogCase {
    const char* name;
    int current;              // the current contact's own dialog id
    int listed;               // -1: no contact with its names
    int expected;
  };
  // The current contact's own dialog id wins. At 0, the id of a listed contact with exactly the
  // same names is used, so "Bossy" with 4 never matches. With neither, the id is 0.
  const DialogCase dialog_cases[] = {
      {"the current contact's", 5, 9, 5},
      {"the listed contact's while the current one has none", 0, 9, 9},
      {"none anywhere", 0, -1, 0},
  };
  manager_->SwitchWechat("2", "b");
  for (const DialogCase& c : dialog_cases) {
    SCOPED_TRACE(c.name);
    // The window at index 1 is "b", the one just made active.
    RecordingWechat* window = manager_->wechats()[1];
    window->ClearContacts();
    window->SetCurrentContact("Ann", "Boss", c.current);
    window->AddContact("Ann", "Bossy", 4);
    if (c.listed >= 0) window->AddContact("Ann", "Boss", c.listed);
    const size_t contacts = window->ContactCount();
    window->SetUnread(1);
    list = parse();
    CefRefPtr<CefDictionaryValue> current = list->GetDictionary("current");
    ASSERT_TRUE(current);
    // The "current" entry has the same three keys plus dialogId.
    EXPECT_EQ(current->GetSize(), 4u);
    EXPECT_EQ(current->GetString("nick").ToString(), "b");
    EXPECT_EQ(current->GetString("uin").ToString(), "2");
    EXPECT_EQ(current->GetInt("unreadCount"), 1);
    EXPECT_EQ(current->GetType("dialogId"), VTYPE_INT);
    EXPECT_EQ(current->GetInt("dialogId"), c.expected);
    // Only the last case, where no contact matches, adds one contact to the window while the list
    // is built.
    EXPECT_EQ(window->ContactCount(), contacts + (c.current == 0 && c.listed < 0 ? 1 : 0));
    EXPECT_EQ(list->GetList("wechats")->GetSize(), 3u);
  }
  // What the workbench got from the last switch.
  log_.clear();
  manager_->ShowWechatWindows(false);
  // Hiding the WeChat windows pushes the list to the workbench, and the list then has no "current"
  // entry.
  EXPECT_EQ(Only("updateWechats"), (Log{"updateWechats " + manager_->BuildWechatListJson().ToString()}));
  EXPECT_EQ(Only("updateWechats")[0].find("current"), std::string::npos);
  (void)b;
}

// Without a workbench the page events go nowhere.
TEST_F(BrowserManagerTest, NothingIsSentWithoutAWorkbench) {
  // Only the carrier is made, so the manager has no workbench to notify.
  ASSERT_EQ(1, manager_->CreateCarrierWindow(g_hHostWindow));
  manager_->AddAccount("1", "a");
  cef::testing::PumpUntilIdle();
  manager_->SwitchWechat("1", "a");
  manager_->NotifyLoginOut("1");
  manager_->OnWechatLoggedOut(nullptr, "1", "a");
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(manager_->GetWorkbench(), nullptr);
  EXPECT_TRUE(Only("updateWechats").empty());
  EXPECT_TRUE(Only("loginOut").empty());
  // Even with no one to tell, a logged-out account's window is closed.
  EXPECT_TRUE(manager_->GetWechatWindows().empty());
}

// Page events of the workbench for an account's end.
TEST_F(BrowserManagerTest, ALoggedOutAccountIsReportedThenClosed) {
  StartWorkbench();
  manager_->AddAccount("1", "a");
  manager_->AddAccount("2", "b");
  cef::testing::PumpUntilIdle();
  log_.clear();
  // "loginOut" is logged at once, before any pumping; the window itself goes only in the pump that
  // follows.
  manager_->OnWechatLoggedOut(nullptr, "1", "a");
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_[0], "loginOut 1");
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(manager_->GetWechatWindows().size(), 1u);
  EXPECT_EQ(manager_->GetWechatWindows().front()->GetNick().ToString(), "b");
  // The workbench's last list holds only "b", in compact JSON.
  EXPECT_EQ(Only("updateWechats").back(), "updateWechats {\"wechats\":[{\"nick\":\"b\",\"uin\":\"2\",\"unreadCount\":0}]}");
}

// The pending flag is set on construction, so the Focus test can see whether giving focus clears
// it.
class PendingNotifications : public CNotificationList {
 public:
  PendingNotifications() : CNotificationList(nullptr, nullptr) { m_pending = 1; }
};

// The focused window: the notification list's pending flag, the focus given
// back to it, forgotten once closed.
TEST_F(BrowserManagerTest, Focus) {
  StartWorkbench();
  RecordingWechat* a = manager_->AddAccount("1", "a");
  cef::testing::PumpUntilIdle();
  CMainContext* context = CMainContext::GetInstance();
  // Giving a WeChat browser focus clears the pending flag only when NotifyShow is 1; with 0 it
  // stays set.
  for (const char* notify_show : {"0", "1"}) {
    SCOPED_TRACE(notify_show);
    dir_.WriteFile("data/Kestrel/ZEL/zel.ini", std::string("[Notice]\nNotifyShow=") + notify_show + "\n");
    // A fresh list for each round, so each round starts from a pending flag.
    delete context->m_pNotificationList;
    context->m_pNotificationList = new PendingNotifications;
    cef::testing::GiveFocus(a->GetBrowser()->GetIdentifier());
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(manager_->GetFocusedWindow(), a);
    EXPECT_EQ(context->m_pNotificationList->IsPending(), std::string(notify_show) == "0");
  }
  // Deleted and nulled so that no stale list stays in the shared context.
  delete context->m_pNotificationList;
  context->m_pNotificationList = nullptr;

  SetFocus(g_hHostWindow);
  // FocusCurrentBrowser gives the keyboard focus to the focused window's browser.
  manager_->FocusCurrentBrowser();
  EXPECT_EQ(GetFocus(), a->GetBrowser()->GetHost()->GetWindowHandle());

  manager_->CloseWechat("1", "a");
  cef::testing::PumpUntilIdle();
  // Closing the window clears the focused window.
  EXPECT_EQ(manager_->GetFocusedWindow(), nullptr);
  SetFocus(g_hHostWindow);
  manager_->FocusCurrentBrowser();
  // With no focused window, FocusCurrentBrowser leaves the focus on the host.
  EXPECT_EQ(GetFocus(), g_hHostWindow);
}

}  // namespace
}  // namespace browser_manager_test
