// The workbench window: its events as the page receives them, its forwards of
// the page's commands, manage mode, title, downloads and host window.
#include "browser/zel_browser_window.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "base/common/Utf8.h"
#include "browser/value_conversion.h"
#include "win32/testing/shell_driver.h"
#include "zel_browser_window_fixture.h"

namespace zel_window_test {
namespace {

using bridge_test::Describe;

// A page argument as text; with `parse`, a string holding a JSON object is
// shown parsed, as json{key:value,...} with its values as the page reads them.
std::string DescribeArgument(CefRefPtr<CefV8Value> value, bool parse) {
  CefRefPtr<CefDictionaryValue> dict =
      parse && value && value->IsString() ? JsonToDictionary(value->GetStringValue()) : nullptr;
  if (!dict) return Describe(value);
  CefDictionaryValue::KeyList keys;
  dict->GetKeys(keys);
  std::string text;
  for (size_t i = 0; i < keys.size(); ++i) {
    text += (i ? "," : "") + keys[i].ToString() + ":";
    // Nested objects, lists and doubles are not expanded; they show as "type" with their numeric
    // value type.
    switch (dict->GetType(keys[i])) {
      case VTYPE_STRING: text += "'" + dict->GetString(keys[i]).ToString() + "'"; break;
      case VTYPE_INT: text += std::to_string(dict->GetInt(keys[i])); break;
      case VTYPE_BOOL: text += dict->GetBool(keys[i]) ? "true" : "false"; break;
      default: text += "type " + std::to_string(dict->GetType(keys[i]));
    }
  }
  return "json{" + text + "}";
}

// One name for each event the window sends; RegisterPageFunctions gives each name its own page
// function.
const char* const kEventNames[] = {"logined",         "changeDialog",         "baseInfo",      "getRobotReply",
                                   "loginOut",        "updateWechats",        "updateReplyList", "setMute",
                                   "clickBalloonTip", "clickIncomingCallTip", "switchToServer"};

class ZelEventsTest : public ZelWindowTest {
 public:
  // The page registers a function under each event name that logs what it
  // receives into page_calls_.
  void RegisterPageFunctions(int browser) {
    // Each page function logs two entries per call, the raw form and then the parsed form, so each
    // send must yield exactly two entries.
    for (const char* name : kEventNames) {
      std::vector<std::string>* calls = &page_calls_;
      const std::string tag = name;
      auto registered = cef::testing::CallPageFunction(browser, "registerKsFunc", [calls, tag] {
        return CefV8ValueList{CefV8Value::CreateString(tag),
                              cef::testing::CreatePageFunction(tag, [calls, tag](const CefV8ValueList& arguments) {
                                std::string raw, parsed;
                                for (size_t i = 0; i < arguments.size(); ++i) {
                                  raw += (i ? "," : "") + DescribeArgument(arguments[i], false);
                                  parsed += (i ? "," : "") + DescribeArgument(arguments[i], true);
                                }
                                calls->push_back(tag + "(" + raw + ")");
                                calls->push_back(tag + "(" + parsed + ")");
                                return nullptr;
                              })};
      });
      cef::testing::PumpUntilIdle();
      ASSERT_TRUE(registered->ran) << name;
    }
  }

  std::vector<std::string> page_calls_;
};

struct EventCase {
  const char* name;
  std::function<void(IClientHandlerOperationInterface&)> send;
  // Holds the raw form unless it contains "json{", in which case it holds the parsed form.
  std::string received;  // what the page function received
};

// Text with quotes, markup, an entity and a character outside the BMP.
const char kAwkward[] = "a\"b'<i>&amp;\\\xF0\x9F\x98\x80";

// Covers edge values such as INT_MIN for changeDialog, a trailing newline in the robot reply, and
// both mute states.
const EventCase kEvents[] = {
    {"logined",
     [](auto& w) {
       w.SendLogined(std::string("wx") + kAwkward, std::string("Nick ") + kAwkward, "https://f.example/a?b=1&c=2");
     },
     std::string("logined(json{face_url:'https://f.example/a?b=1&c=2',nick:'Nick ") + kAwkward + "',uin:'wx" +
         kAwkward + "'})"},
    {"changeDialog", [](auto& w) { w.SendChangeDialog(-2147483647 - 1); }, "changeDialog(-2147483648)"},
    {"baseInfo", [](auto& w) { w.SendBaseInfo(); }, "baseInfo()"},
    {"getRobotReply", [](auto& w) { w.SendRobotReply(31, "{\"dialogId\":31,\"data\":{\"text\":\"hi\"}}\n"); },
     "getRobotReply('{\"dialogId\":31,\"data\":{\"text\":\"hi\"}}\n')"},
    {"loginOut", [](auto& w) { w.SendLoginOut(std::string("wx") + kAwkward); },
     std::string("loginOut(json{uin:'wx") + kAwkward + "'})"},
    // List texts go as given, even when they are not JSON.
    {"updateWechats", [](auto& w) { w.SendUpdateWechats("[{\"uin\":\"1\"}] \\u00e9"); },
     "updateWechats('[{\"uin\":\"1\"}] \\u00e9')"},
    {"updateReplyList", [](auto& w) { w.SendUpdateReplyList(" {\"list\": []}"); },
     "updateReplyList(' {\"list\": []}')"},
    {"setMute true", [](auto& w) { w.SendSetMute(true); }, "setMute(json{IsMute:true})"},
    {"setMute false", [](auto& w) { w.SendSetMute(false); }, "setMute(json{IsMute:false})"},
    {"clickBalloonTip", [](auto& w) { w.SendClickBalloonTip(42); }, "clickBalloonTip(42)"},
    {"clickIncomingCallTip", [](auto& w) { w.SendClickIncomingCallTip(2); }, "clickIncomingCallTip(json{action:2})"},
    {"switchToServer", [](auto& w) { w.SendSwitchToServer(); }, "switchToServer()"},
};

// Each operation reaches the page function of its event, through the
// workbench page's real bridge.
TEST_F(ZelEventsTest, EachEventReachesItsPageFunction) {
  CZELBrowserWindow* window = OpenWorkbench();
  ASSERT_TRUE(window->GetBrowser());
  RegisterPageFunctions(app_.workbench);
  for (const EventCase& c : kEvents) {
    SCOPED_TRACE(c.name);
    page_calls_.clear();
    c.send(*window);
    cef::testing::PumpUntilIdle();
    // Each call as the page received it, then with JSON objects parsed.
    ASSERT_EQ(2u, page_calls_.size());
    // Picks which logged form to compare. For example, changeDialog(-2147483648) has no "json{"
    // and is compared with entry 0, while setMute(json{IsMute:true}) is compared with entry 1.
    EXPECT_EQ(c.received, page_calls_[c.received.find("json{") == std::string::npos ? 0 : 1]);
  }
}

// Sends every event twice: from a window never created, and from one whose Create returned 1 while
// the driver was made to fail browser creation. This test opens no other browser, so any renderer
// delivery at all would show up.
TEST_F(ZelEventsTest, WithoutABrowserNothingIsSent) {
  CZELBrowserWindow* window = NewWorkbench();
  for (const EventCase& c : kEvents) c.send(*window);
  cef::testing::FailNextBrowserCreation();
  CZELBrowserWindow* failed = NewWorkbench();
  ASSERT_EQ(1, failed->Create(g_hHostWindow, CefRect(), CefBrowserSettings(), WorkbenchUrl()));
  cef::testing::PumpUntilIdle();
  ASSERT_FALSE(failed->GetBrowser());
  for (const EventCase& c : kEvents) c.send(*failed);
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(EventsSent().empty());
}

struct ForwardCase {
  const char* name;
  // own is the workbench browser; other is a second browser, used to check that events about it
  // are ignored.
  std::function<void(CZELBrowserWindow&, CefRefPtr<CefBrowser> own, CefRefPtr<CefBrowser> other)> run;
  Log calls;
  std::vector<std::string> events;  // sent to the page
};

class ZelForwardsTest : public ZelWindowTest {
 public:
  // The cookie path is passed in because ShowBigPicture forwards it as its second argument.
  std::vector<ForwardCase> Cases(const std::string& cookie_path) {
    // The quote, markup characters and emoji must pass through to the delegate unescaped.
    const CefString uin = "wx_1\"<&>", nick = "Nick \xF0\x9F\x98\x80";
    return {
        {"baseInfo", [](auto& w, auto own, auto) { w.OnBaseInfo(own, 7, 9, "tkt"); },
         {"SetLoginInfo(workbench, 7, 9, \"tkt\")"}, {}},
        {"insertInput", [](auto& w, auto, auto) { w.InsertInput(12, "hello", true); },
         {"InsertTextToActiveWechat(12, \"hello\", true)"}, {}},
        {"switchWXWindow", [](auto& w, auto, auto) { w.SwitchWXWindow(false); }, {"ShowWechatWindows(false)"}, {}},
        {"toPassport", [](auto& w, auto, auto) { w.ToPassport(); }, {"CloseAllWechatWindows()"}, {}},
        {"refresh", [](auto& w, auto, auto) { w.Refresh(); }, {"ReloadAll()"}, {}},
        {"load end", [](auto& w, auto own, auto) { w.OnMainFrameLoadEnd(own, own->GetMainFrame(), 404); },
         {"OnWorkbenchLoaded(workbench, main frame, 404, after [client:on:baseInfo])"}, {"client:on:baseInfo"}},
        {"loading state", [](auto& w, auto own, auto) { w.OnLoadingStateChange(own, true, false, true); },
         {"EnableNavigation(true, false, true)"}, {}},
        {"loading state of another browser",
         [](auto& w, auto, auto other) { w.OnLoadingStateChange(other, false, true, true); }, {}, {}},
        {"showBigPic", [](auto& w, auto, auto) { w.ShowBigPic("https://img.example/b.png"); },
         {"ShowBigPicture(\"https://img.example/b.png\", \"" + cookie_path + "\")"}, {}},
        {"addWechat", [](auto& w, auto, auto) { w.AddWechat(); }, {"AddWechat()"}, {}},
        {"switchWechat", [=](auto& w, auto, auto) { w.SwitchWechat(uin, nick); },
         {"SwitchWechat(\"wx_1\"<&>\", \"Nick \xF0\x9F\x98\x80\")"}, {}},
        {"closeWechat", [=](auto& w, auto, auto) { w.CloseWechat(uin, nick); },
         {"NotifyLoginOut(\"wx_1\"<&>\")", "CloseWechat(\"wx_1\"<&>\", \"Nick \xF0\x9F\x98\x80\")"}, {}},
        {"windowStyleChange", [](auto& w, auto, auto) { w.WindowStyleChange(10, -20); },
         {"SetWechatMargins(10, -20)"}, {}},
        {"jumpChatPosition", [](auto& w, auto, auto) { w.JumpChatPosition("m-1"); }, {"JumpChatPosition(\"m-1\")"}, {}},
        {"changePattern", [](auto& w, auto, auto) { w.ChangePattern(0); }, {"SetReplyMode(0)"}, {}},
        {"getChannelId", [](auto& w, auto, auto) { w.GetChannelId("wx_2", 3); }, {"SetChannelId(\"wx_2\", 3)"}, {}},
        {"jumpWxItem", [](auto& w, auto, auto) { w.JumpWxItem("wx_3", "Nick", "Remark"); },
         {"JumpToContact(\"wx_3\", \"Nick\", \"Remark\")"}, {}},
        {"flashCaption", [](auto& w, auto, auto) { w.FlashCaption(); }, {"FlashMainWindow()"}, {}},
        {"flashTray", [](auto& w, auto, auto) { w.FlashTray(); }, {"StartTrayFlash()"}, {}},
        {"showToolTip", [](auto& w, auto, auto) { w.ShowToolTip("Group", "3 new", 42); },
         {"ShowNotification(\"Group\", \"3 new\", \"\", int 42)"}, {}},
        {"showIncomingCallTip", [](auto& w, auto, auto) { w.ShowIncomingCallTip("110 / Bob"); },
         {"ShowIncomingCall(\"110 / Bob\")"}, {}},
        {"closeIncomingCallTip", [](auto& w, auto, auto) { w.CloseIncomingCallTip(); }, {"CloseIncomingCalls()"}, {}},
        {"focus", [](auto& w, auto own, auto) { w.OnGotFocus(own); }, {"OnBrowserWindowFocused(this window)"}, {}},
    };
  }

  // Runs the cases on the window: the calls and events of each.
  void Check(CZELBrowserWindow* window, bool with_delegates) {
    // A second browser in the same render process, so "other" is a real browser that is not the
    // workbench.
    const int other = cef::testing::CreateBrowser(render_, "https://popup.example/");
    cef::testing::PumpUntilIdle();
    for (const ForwardCase& c : Cases(window->GetCookiePath().ToString())) {
      SCOPED_TRACE(c.name);
      calls_.clear();
      // The event count before each case lets the check, and the manager's OnWorkbenchLoaded, see
      // only that case's events.
      const size_t before = EventsSent().size();
      zel_manager_.events_mark = before;
      c.run(*window, window->GetBrowser(), cef::testing::BrowserSide(other));
      // Without delegates no call may be logged. Events are still compared, because the load end
      // sends client:on:baseInfo on its own.
      EXPECT_EQ(with_delegates ? c.calls : Log(), calls_);
      const std::vector<std::string> sent = EventsSent();
      EXPECT_EQ(c.events, std::vector<std::string>(sent.begin() + before, sent.end()));
    }
  }
};

TEST_F(ZelForwardsTest, EachCommandGoesToItsDelegate) {
  CZELBrowserWindow* window = OpenWorkbench();
  ASSERT_TRUE(window->GetBrowser());
  Check(window, true);
}

// The baseInfo event of a load end is the window's own and still goes.
TEST_F(ZelForwardsTest, WithoutDelegatesNothingIsForwarded) {
  CZELBrowserWindow* window = OpenWorkbench(false);
  ASSERT_TRUE(window->GetBrowser());
  Check(window, false);
}

TEST_F(ZelWindowTest, ManageModeLogsOutOnlyOnARealChange) {
  // The sequence 1, 1, 0, 2, 1 logs 1, 0, 1: the repeated 1 is skipped, and 2 is neither logged
  // nor taken, so the final 1 still counts as a change from 0.
  CZELBrowserWindow* window = NewWorkbench();
  for (int mode : {1, 1, 0, 2, 1}) window->ToManageMode(mode);
  EXPECT_EQ((Log{"LogoutAllWechats(1)", "LogoutAllWechats(0)", "LogoutAllWechats(1)"}), calls_);
  EXPECT_TRUE(window->IsManageMode());

  calls_.clear();
  // A fresh window starts outside manage mode, so 2 is ignored and 0 is no change; nothing is
  // logged.
  CZELBrowserWindow* fresh = NewWorkbench();
  fresh->ToManageMode(2);
  fresh->ToManageMode(0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(fresh->IsManageMode());

  // Without a manager the mode is not taken either.
  CZELBrowserWindow* alone = NewWorkbench(false);
  alone->ToManageMode(1);
  EXPECT_FALSE(alone->IsManageMode());
}

// A UTF-8 title with CJK characters and an emoji must arrive as the host child window's wide text,
// while the frame and the browser host window keep their own text.
TEST_F(ZelWindowTest, ThePageTitleGoesToTheHostChildWindowOnly) {
  CZELBrowserWindow* window = OpenWorkbench();
  ASSERT_TRUE(window->GetBrowser());
  cef::testing::ChangeTitle(app_.workbench, "Arbeitsplatz \xE5\xB7\xA5\xE4\xBD\x9C \xF0\x9F\x98\x80");
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(L"Arbeitsplatz \u5DE5\u4F5C \U0001F600", Text(g_hHostWindow));
  EXPECT_EQ(kFrameCaption, Text(frame_));
  EXPECT_EQ(L"", Text(window->GetHostWindow()));
}

// A download the workbench could not finish as is.
class UnfinishedItem : public CefDownloadItem {
 public:
  bool IsValid() override { return true; }
  bool IsInProgress() override { return true; }
  bool IsComplete() override { return false; }
  bool IsCanceled() override { return false; }
  uint32 GetId() override { return 99; }
  CefString GetURL() override { return "https://a.example/x.exe"; }
  CefString GetFullPath() override { return "/tmp/x.exe"; }
  CefString GetSuggestedFileName() override { return "x.exe"; }

 private:
  IMPLEMENT_REFCOUNTING(UnfinishedItem);
};

// A finished download shows its folder; the file itself is never opened.
TEST_F(ZelWindowTest, AFinishedDownloadOpensItsFolder) {
  CZELBrowserWindow* window = OpenWorkbench();
  ASSERT_TRUE(window->GetBrowser());
  const std::string folder = dir_.MakeDir("downloads");
  win32::testing::ClearShellExecuteLog();

  // Saved, held in progress, then finished.
  const uint32 held =
      cef::testing::StartDownload(app_.workbench, "https://a.example/setup.exe", "MZ", "setup.exe", true);
  cef::testing::PumpUntilIdle();
  cef::testing::AnswerSaveDialog(held, folder + "/setup.exe");
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(cef::testing::DownloadState::kInProgress, cef::testing::Download(held)->state);
  // While the real download is still running, this completion must leave the ShellExecute log
  // empty.
  window->OnDownloadComplete(window->GetBrowser(), new UnfinishedItem(), nullptr);
  EXPECT_TRUE(win32::testing::ShellExecuteLog().empty());
  // Finishing the held download should run exactly one ShellExecuteEx: "open" on the folder, with
  // no window, parameters or directory, and with SEE_MASK_FLAG_NO_UI.
  cef::testing::FinishDownload(held);
  cef::testing::PumpUntilIdle();
  const auto calls = win32::testing::ShellExecuteLog();
  ASSERT_EQ(1u, calls.size());
  EXPECT_TRUE(calls[0].ex);
  EXPECT_EQ(nullptr, calls[0].hwnd);
  EXPECT_EQ(L"open", calls[0].verb);
  EXPECT_EQ(Utf8ToWide(folder), calls[0].file);
  EXPECT_EQ(L"", calls[0].parameters);
  EXPECT_EQ(L"", calls[0].directory);
  EXPECT_EQ(SW_SHOWNORMAL, calls[0].show);
  EXPECT_EQ(static_cast<ULONG>(SEE_MASK_FLAG_NO_UI), calls[0].mask);

  // Cancelled in the save dialog.
  win32::testing::ClearShellExecuteLog();
  const uint32 cancelled = cef::testing::StartDownload(app_.workbench, "https://a.example/b.txt", "B", "b.txt");
  cef::testing::PumpUntilIdle();
  // Answering the dialog with no path cancels the download, so nothing is opened.
  cef::testing::AnswerSaveDialog(cancelled, std::nullopt);
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(win32::testing::ShellExecuteLog().empty());
}

// The host window should be a visible, zero-sized child at its parent's top-left corner, and its
// browser should use the shared cookie folder under the test directory.
TEST_F(ZelWindowTest, TheHostIsAZeroSizedChildOnTheSharedCookieFolder) {
  CZELBrowserWindow* window = OpenWorkbench();
  ASSERT_TRUE(window->GetBrowser());
  const HWND host = window->GetHostWindow();
  wchar_t name[128] = {};
  GetClassNameW(host, name, 128);
  EXPECT_STREQ(kBrowserHostClassName, name);
  EXPECT_EQ(static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS), GetWindowLongW(host, GWL_STYLE));
  EXPECT_EQ(0, GetWindowLongW(host, GWL_EXSTYLE));
  EXPECT_EQ(g_hHostWindow, GetParent(host));
  EXPECT_EQ(L"", Text(host));
  RECT rect = {}, parent = {};
  GetWindowRect(host, &rect);
  GetWindowRect(g_hHostWindow, &parent);
  EXPECT_EQ((RECT{parent.left, parent.top, parent.left, parent.top}), rect);

  const std::string shared = dir_.Path("data/Kestrel/ZEL/cookie/gen-cookies");
  EXPECT_EQ(CefString(shared), window->GetCookiePath());
  EXPECT_EQ(CefString(shared), window->GetBrowser()->GetHost()->GetRequestContext()->GetCachePath());

  // The client is the workbench's: its queries, load ends and loading states
  // reach this window.
  calls_.clear();
  // The query, the load end and its loading state arrive through separate paths, so the log is
  // sorted before comparing.
  cef::testing::QueryFromPage(app_.workbench, "{\"type\":\"refresh\"}");
  cef::testing::EndLoad(app_.workbench, 200);
  cef::testing::PumpUntilIdle();
  std::sort(calls_.begin(), calls_.end());
  EXPECT_EQ((Log{"EnableNavigation(false, false, false)",
                 "OnWorkbenchLoaded(workbench, main frame, 200, after [client:on:baseInfo])", "ReloadAll()"}),
            calls_);
}

// A sibling created after the workbench sits above it in z-order. After Resize the host must fill
// 640 by 480 from the parent's origin, with the child order unchanged.
TEST_F(ZelWindowTest, ResizeFillsTheParentAndKeepsTheZOrder) {
  CZELBrowserWindow* window = OpenWorkbench();
  const HWND host = window->GetHostWindow();
  // A sibling made later lies above the workbench.
  const HWND above = CreateWindowExW(0, L"ZelWindowTestFrame", L"", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10,
                                     g_hHostWindow, nullptr, g_hModuleInstance, nullptr);
  const auto order = [] {
    std::vector<HWND> children;
    for (HWND child = GetWindow(g_hHostWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      children.push_back(child);
    return children;
  };
  const std::vector<HWND> before = order();
  ASSERT_EQ((std::vector<HWND>{above, host}), before);
  window->Resize(640, 480);
  RECT rect = {}, parent = {};
  GetWindowRect(host, &rect);
  GetWindowRect(g_hHostWindow, &parent);
  EXPECT_EQ((RECT{parent.left, parent.top, parent.left + 640, parent.top + 480}), rect);
  EXPECT_EQ(before, order());
}

}  // namespace
}  // namespace zel_window_test
