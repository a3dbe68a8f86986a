// The application context: its services, the login and reply mode, the
// tray-flash tick, notification and incoming-call clicks, the screenshot hot
// key and the start of an update.
#include <functional>
#include <sys/stat.h>

#include "base/IniFile.h"
#include "services/Updater.h"
#include "browser/value_conversion.h"
#include "support/shell_fixture.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/sync_driver.h"

namespace shell_test {
namespace {

class MainContextTest : public ShellTest {};

TEST_F(MainContextTest, InitCreatesTheServicesThatExistAndTheDestructorRemovesThem) {
  CMainContext* context = Start();
  EXPECT_NE(context->m_pIniFile, nullptr);
  EXPECT_NE(context->m_pHttpClient, nullptr);
  ASSERT_NE(context->m_pDispatcher, nullptr);
  EXPECT_TRUE(IsWindow(context->m_pDispatcher->GetHWND()));
  EXPECT_NE(context->m_pBrowserManager, nullptr);
  EXPECT_NE(context->m_pGeneralSettings, nullptr);
  ASSERT_NE(context->m_pMainFrameController, nullptr);
  const HWND frame = FrameWindow();
  EXPECT_TRUE(IsWindowVisible(frame));
  const auto hot_keys = win32::testing::HotKeys();
  ASSERT_EQ(hot_keys.size(), 1u);
  EXPECT_EQ(hot_keys[0].hwnd, frame);
  EXPECT_EQ(hot_keys[0].modifiers, static_cast<UINT>(MOD_WIN | MOD_SHIFT | MOD_NOREPEAT));
  EXPECT_EQ(hot_keys[0].vk, static_cast<UINT>('A'));
  EXPECT_EQ(hot_keys[0].id, GlobalFindAtomW(L"ZELScreenshot") - 0xC000);
  EXPECT_EQ(context->m_replyMode, 1);

  const HWND dispatcher = context->m_pDispatcher->GetHWND();
  CMainContext::DeleteInstance();
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(IsWindow(dispatcher));
  EXPECT_TRUE(win32::testing::HotKeys().empty());
  EXPECT_EQ(GlobalFindAtomW(L"ZELScreenshot"), 0);
}

TEST_F(MainContextTest, WithoutADataFolderThereIsNoSettingsFileAndTheRestRuns) {
  win32::testing::EnvScope no_home("HOME", "/proc/no-home");
  win32::testing::EnvScope no_data("XDG_DATA_HOME", "/proc/no-data");
  CMainContext* context = Start();
  EXPECT_EQ(context->m_pIniFile, nullptr);
  EXPECT_TRUE(IsWindowVisible(FrameWindow()));
  EXPECT_EQ(GetConsoleLogFile(), "console.log");
}

TEST_F(MainContextTest, TheHotKeyIsUnregisteredWheneverItWasRegistered) {
  struct Case {
    const char* name;
    size_t atoms_held;  // global atoms taken by others first
    int id;
  };
  const Case cases[] = {
      {"the first atom gives id 0", 0, 0},
      {"the next atom gives id 1", 1, 1},
      {"no atom left: the id of atom 0 still registers", 0x4000, 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ATOM> held;
    for (size_t i = 0; i < c.atoms_held; ++i) held.push_back(GlobalAddAtomW((L"other-" + std::to_wstring(i)).c_str()));
    ASSERT_EQ(std::count(held.begin(), held.end(), ATOM{0}), 0);
    Start();
    const auto hot_keys = win32::testing::HotKeys();
    ASSERT_EQ(hot_keys.size(), 1u);
    EXPECT_EQ(hot_keys[0].id, c.id);
    CMainContext::DeleteInstance();
    EXPECT_TRUE(win32::testing::HotKeys().empty());
    EXPECT_EQ(GlobalFindAtomW(L"ZELScreenshot"), 0);
    for (ATOM atom : held) {
      EXPECT_EQ(GlobalDeleteAtom(atom), 0) << "other atoms stay theirs";
    }
  }
}

TEST_F(MainContextTest, AHotKeyThatIsTakenIsLoggedAndTheProgramRunsWithoutIt) {
  win32::testing::HotKeyTakenScope taken(MOD_WIN | MOD_SHIFT, 'A');
  Start();
  EXPECT_TRUE(win32::testing::HotKeys().empty());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "MainContext.cpp: register hotkey: Win + Shift + A for screenshot failed.");
}

TEST_F(MainContextTest, TheLoginCountsOnlyWithATicket) {
  CMainContext context;
  LoginInfo info;
  info.uid = 7;
  EXPECT_FALSE(context.GetLoginInfo(&info));
  EXPECT_EQ(info.uid, 7) << "left untouched";
  context.SetLoginInfo(nullptr, 1001, 42, "ticket-1");
  ASSERT_TRUE(context.GetLoginInfo(&info));
  EXPECT_EQ(info.uid, 1001);
  EXPECT_EQ(info.unit_id, 42);
  EXPECT_EQ(info.ticket.ToString(), "ticket-1");
  context.SetLoginInfo(nullptr, 1002, 43, "");
  EXPECT_FALSE(context.GetLoginInfo(&info));
  EXPECT_EQ(info.uid, 1001);
}

// The replaced manager leaves no timer behind: the mention sweep reaches the new one.
TEST_F(MainContextTest, AReplacedBrowserManagerLeavesNoTimerBehind) {
  CMainContext* context = Start();
  FakeBrowserManager* browsers = UseFakeBrowserManager(context);
  win32::testing::AdvanceTime(TIMER_MENTION_SWEEP_PERIOD_MS);
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(browsers->messages, std::vector<UINT>{TIMER_MENTION_SWEEP});
}

TEST_F(MainContextTest, TheReplyModeStartsAtOneAndFollowsThePage) {
  CMainContext context;
  EXPECT_EQ(context.m_replyMode, 1);
  for (int mode : {0, 2, 1}) {
    context.SetReplyMode(mode);
    EXPECT_EQ(context.m_replyMode, mode);
  }
}

TEST_F(MainContextTest, TheTickStopsTheTrayFlashingOnceTheFrameIsInFront) {
  struct Case {
    const char* name;
    const char* ini;
    bool frame_in_front;
    bool pending;
    bool stops;
  };
  const Case cases[] = {
      {"in front, nothing pending", "", true, false, true},
      {"in front, a notification waits", "", true, true, false},
      {"in front, waiting, NotifyShow off", "[Notice]\nNotifyShow=0\n", true, true, true},
      {"behind another window", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    CMainContext* context = Start();
    auto* notifications = UseFakeNotifications(context);
    notifications->SetPending(c.pending);
    if (!c.frame_in_front) SetForegroundWindow(context->m_pDispatcher->GetHWND());
    context->StartTrayFlash();
    win32::testing::AdvanceTime(500);
    EXPECT_EQ(context->m_pTray->m_flashing, c.stops ? 0 : 1);
    EXPECT_EQ(TrayIcon()->icon, ProgramIcon(c.stops ? 135 : 137)) << "the normal icon once stopped";
    CMainContext::DeleteInstance();
  }
}

TEST_F(MainContextTest, TrayFlashingStartsOnceUntilItIsStopped) {
  CMainContext* context = Start();
  CTrayController* tray = context->m_pTray;
  SetForegroundWindow(context->m_pDispatcher->GetHWND());  // the tick leaves the flashing alone
  context->StartTrayFlash();
  context->StartTrayFlash();
  win32::testing::AdvanceTime(1000);
  EXPECT_EQ(TrayIconChanges().size(), 2u) << "one timer of 500 ms";
  tray->StopFlash();
  context->StartTrayFlash();
  EXPECT_EQ(tray->m_flashing, 1);
  win32::testing::AdvanceTime(500);
  EXPECT_EQ(TrayIconChanges().size(), 3u);
}

TEST_F(MainContextTest, TrayTipFlashingAndPopupsGoToTheirServices) {
  CMainContext* context = Start();
  context->SetTrayTip("Kestrel客服系统 3");
  EXPECT_EQ(TrayIcon()->tip, L"Kestrel客服系统 3");
  auto* notifications = UseFakeNotifications(context);
  context->ShowNotification("title", "text", "", CefValue::Create());
  EXPECT_EQ(notifications->shown, 1);
  EXPECT_EQ(notifications->last_handler, context);
  context->FlashMainWindow();
  const auto flashes = win32::testing::FlashLog();
  ASSERT_EQ(flashes.size(), 1u);
  EXPECT_EQ(flashes[0].hwnd, FrameWindow());
  EXPECT_EQ(flashes[0].dwFlags, static_cast<DWORD>(FLASHW_TRAY | FLASHW_TIMERNOFG));
  EXPECT_EQ(flashes[0].uCount, 3u);
  EXPECT_EQ(flashes[0].dwTimeout, 800u);
}

// Records the workbench events that the clicks send.
class RecordingContext : public CMainContext {
 public:
  void NotifyBalloonTipClick(int group_id) override {
    calls.push_back("NotifyBalloonTipClick " + std::to_string(group_id));
  }
  void NotifyIncomingCallTipClick(int action) override {
    calls.push_back("NotifyIncomingCallTipClick " + std::to_string(action));
  }
  void NotifySwitchToServer() override { calls.push_back("NotifySwitchToServer"); }
  std::vector<std::string> calls;
};

CefRefPtr<CefValue> Message(std::initializer_list<const char*> keys) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  for (const char* key : keys) dict->SetString(key, std::string("v-") + key);
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dict);
  return value;
}

TEST_F(MainContextTest, ANotificationClickShowsTheRightPage) {
  CefRefPtr<CefValue> group = CefValue::Create();
  group->SetInt(12);
  CefRefPtr<CefValue> text = CefValue::Create();
  text->SetString("12");
  CefRefPtr<CefValue> wrong_type = Message({"uin", "nickName"});
  wrong_type->GetDictionary()->SetInt("remarkName", 3);
  struct Case {
    const char* name;
    CefRefPtr<CefValue> data;
    std::vector<std::string> browsers;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"group message tip", group, {"ShowWechatWindows 0"}, {"NotifyBalloonTipClick 12"}},
      {"WeChat message",
       Message({"uin", "nickName", "remarkName"}),
       {"ShowWechatWindows 1", "JumpToContact v-uin v-nickName v-remarkName"},
       {"NotifySwitchToServer"}},
      {"message without remarkName", Message({"uin", "nickName"}), {"ShowWechatWindows 1"}, {}},
      {"remarkName not a string", wrong_type, {"ShowWechatWindows 1"}, {}},
      {"other value", text, {}, {}},
      {"no value", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();  // the singleton's frame and settings
    RecordingContext context;
    context.m_pMainFrameController = new CMainFrameController(&context, L"", nullptr);
    context.m_pMainFrameController->CreateMainFrame();
    const HWND frame = context.m_pMainFrameController->GetMainFrame()->GetHWND();
    ShowWindow(frame, SW_HIDE);
    auto* browsers = new FakeBrowserManager(nullptr);
    context.m_pBrowserManager = browsers;
    context.OnNotificationClick(c.data);
    EXPECT_TRUE(IsWindowVisible(frame)) << "the frame comes to the front";
    EXPECT_EQ(browsers->calls, c.browsers);
    EXPECT_EQ(context.calls, c.events);
    CMainContext::DeleteInstance();
  }
}

TEST_F(MainContextTest, ClicksNeedTheFrameControllerAndTheBrowserManager) {
  RecordingContext context;
  context.OnNotificationClick(Message({"uin", "nickName", "remarkName"}));
  context.OnIncomingCallClick(1);
  EXPECT_TRUE(context.calls.empty());
  auto* browsers = new FakeBrowserManager(nullptr);
  context.m_pBrowserManager = browsers;
  context.m_pMainFrameController = new CMainFrameController(&context, L"", nullptr);
  context.OnIncomingCallClick(2);
  EXPECT_EQ(browsers->calls, std::vector<std::string>{"ShowWechatWindows 0"});
  EXPECT_EQ(context.calls, std::vector<std::string>{"NotifyIncomingCallTipClick 2"});
}

// The browser windows' events for the workbench page: sent when the
// workbench exists, dropped otherwise; a WeChat login also sends the WeChat
// list through the manager either way.
TEST_F(MainContextTest, BrowserWindowEventsGoToTheWorkbench) {
  struct Case {
    const char* name;
    std::function<void(CBrowserWindow::Delegate&)> call;
    std::vector<std::string> sent;
    std::vector<std::string> manager;
  };
  const std::string list = "NotifyWechatList {\"wechats\":[]}";
  const Case cases[] = {
      {"OnChangeDialog", [](auto& d) { d.OnChangeDialog(42); }, {"SendChangeDialog 42"}, {}},
      {"OnWechatLogined", [](auto& d) { d.OnWechatLogined("u1", "Nick", "https://face.example/1"); },
       {"SendLogined u1 Nick https://face.example/1", "SendUpdateWechats {\"wechats\":[]}"}, {list}},
      {"OnRobotReply", [](auto& d) { d.OnRobotReply(7, "hello"); }, {"SendRobotReply 7 hello"}, {}},
      {"OnUpdateReplyList", [](auto& d) { d.OnUpdateReplyList("[1]"); }, {"SendUpdateReplyList [1]"}, {}},
      {"RequestBaseInfo", [](auto& d) { d.RequestBaseInfo(); }, {"SendBaseInfo"}, {}},
      {"NotifyMute", [](auto& d) { d.NotifyMute(true); }, {"SendSetMute 1"}, {}},
      {"NotifyBalloonTipClick", [](auto& d) { d.NotifyBalloonTipClick(3); }, {"SendClickBalloonTip 3"}, {}},
      {"NotifyIncomingCallTipClick", [](auto& d) { d.NotifyIncomingCallTipClick(2); }, {"SendClickIncomingCallTip 2"},
       {}},
      {"NotifySwitchToServer", [](auto& d) { d.NotifySwitchToServer(); }, {"SendSwitchToServer"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMainContext context;
    c.call(context);  // no browser manager: nothing
    auto* browsers = new FakeBrowserManager(nullptr);
    context.m_pBrowserManager = browsers;
    c.call(context);  // no workbench: only the list goes to the manager
    EXPECT_EQ(browsers->calls, c.manager);
    RecordingWorkbench workbench;
    browsers->workbench = &workbench;
    browsers->calls.clear();
    c.call(context);
    EXPECT_EQ(workbench.calls, c.sent);
    EXPECT_EQ(browsers->calls, c.manager);
  }
}

TEST_F(MainContextTest, TheScreenshotLibraryIsLoadedOnFirstUseAndTriedAgainWhenMissing) {
  CMainContext context;
  {
    win32::testing::HiddenModuleScope missing(L"PrScrn.dll");
    EXPECT_FALSE(context.TakeScreenshot());
    EXPECT_EQ(context.m_hScreenshotLib, nullptr);
  }
  EXPECT_TRUE(prscrn::testing::Calls().empty());
  EXPECT_FALSE(context.TakeScreenshot()) << "the user cancels";
  EXPECT_NE(context.m_hScreenshotLib, nullptr);
  prscrn::testing::SetCaptureResult(true);
  EXPECT_TRUE(context.TakeScreenshot());
  EXPECT_EQ(prscrn::testing::Calls(), (std::vector<std::array<int, 4>>{{0, 0, 0, 4}, {0, 0, 0, 4}}));
  EXPECT_EQ(prscrn::testing::CapturesOnClipboard(), 1);
}

TEST_F(MainContextTest, AMissingExportLeavesTheScreenshotFalse) {
  CMainContext context;
  win32::testing::HiddenExportScope missing(L"PrScrn.dll", "PrScrn");
  EXPECT_FALSE(context.TakeScreenshot());
  EXPECT_EQ(context.m_pfnScreenshot, nullptr);
}

TEST_F(MainContextTest, StartingAnUpdateRunsTheLauncherFromTheRegistryOrTheParentFolder) {
  // Launchers that end at once.
  const std::string registered = dir.WriteFile("installed/ZELClient", "#!/bin/sh\nexit 0\n");
  const std::string beside = dir.WriteFile("app/ZELClient", "#!/bin/sh\nexit 0\n");
  ::chmod(registered.c_str(), 0755);
  ::chmod(beside.c_str(), 0755);
  dir.MakeDir("app/1.7.0.0");
  struct Case {
    const char* name;
    bool registry;
    bool parent;
    std::string launched;  // empty: nothing starts
  };
  const Case cases[] = {
      {"registered path", true, true, registered},
      {"launcher in the parent folder", false, true, beside},
      {"neither", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win32::testing::ClearShellExecuteLog();
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KestrelZel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const std::wstring value(registered.begin(), registered.end());
    if (c.registry) {
      RegSetValueExW(key, L"ExePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteValueW(key, L"ExePath");
    }
    RegCloseKey(key);
    const std::string program = c.parent ? dir.Path("app/1.7.0.0/Client") : dir.Path("elsewhere/1.7.0.0/Client");
    win32::testing::ExecutablePathScope exe(std::wstring(program.begin(), program.end()));
    const size_t errors_before = Errors().size();
    CMainContext* context = Start();
    const HWND frame = FrameWindow();
    context->OnStartUpdate();
    win32::testing::PumpUntilIdle();
    const auto log = win32::testing::ShellExecuteLog();
    if (c.launched.empty()) {
      EXPECT_TRUE(log.empty());
      EXPECT_TRUE(IsWindow(frame)) << "the program keeps running";
      ASSERT_EQ(Errors().size(), errors_before + 1);
      EXPECT_EQ(Errors().back(), "MainContext.cpp: start update failed.");
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].verb, L"open");
      EXPECT_EQ(log[0].file, std::wstring(c.launched.begin(), c.launched.end()));
      EXPECT_EQ(log[0].show, SW_SHOWDEFAULT);
      EXPECT_FALSE(IsWindow(frame)) << "everything closed";
      EXPECT_EQ(Errors().size(), errors_before);
    }
    CMainContext::DeleteInstance();
  }
}

// The updater is made at start, wired to the hourly timer and checks at once
// (taking its guard); it goes with the context. 2999 from the installer plug-in
// reaches it through the main frame and shows the update.
TEST_F(MainContextTest, TheUpdaterChecksAtStartAndTakesTheUpdateDoneMessage) {
  const std::wstring kGuard = L"ZEL-UPDATE{8336456F-EE85-4D5D-B174-BE69DD427565}";
  EXPECT_EQ(kGuard, kUpdateMutexName);
  CMainContext* context = Start();
  ASSERT_NE(context->m_pUpdater, nullptr);
  EXPECT_EQ(context->m_pUpdater->GetCurrentVersion(), L"1.7.5.1");
  EXPECT_EQ(win32::testing::MutexHandleCount(kGuard), 1) << "the first check ran";
  DuiLib::CControlUI* update = Frame()->FindControl(L"update");
  EXPECT_FALSE(update->IsVisible());
  PostMessageW(FrameWindow(), 2999, 0, 0);
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(update->IsVisible());
  EXPECT_TRUE(context->m_pMainFrameController->HasUpdate());
  CMainContext::DeleteInstance();
  EXPECT_EQ(win32::testing::MutexHandleCount(kGuard), 0);
}

TEST_F(MainContextTest, WithoutAFileVersionTheUpdaterNeverChecks) {
  const std::string program = dir.WriteFile("app/Client", "no version resource");
  win32::testing::ExecutablePathScope exe(std::wstring(program.begin(), program.end()));
  CMainContext* context = Start();
  ASSERT_NE(context->m_pUpdater, nullptr);
  EXPECT_EQ(context->m_pUpdater->GetCurrentVersion(), L"");
  win32::testing::AdvanceTime(3600000);
  EXPECT_EQ(win32::testing::MutexHandleCount(kUpdateMutexName), 0);
}

TEST_F(MainContextTest, ALauncherThatDoesNotStartIsLogged) {
  const std::string launcher = dir.WriteFile("app/ZELClient", "");
  const std::string program = dir.Path("app/1.7.0.0/Client");
  win32::testing::ExecutablePathScope here(std::wstring(program.begin(), program.end()));
  win32::testing::ShellExecuteFailureScope failing(SE_ERR_ACCESSDENIED);
  CMainContext* context = Start();
  context->OnStartUpdate();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "MainContext.cpp: start update failed: the launcher did not start, code 5.");
}

TEST_F(MainContextTest, TrayOpenBringsTheFrameBackAndClearsThePendingFlag) {
  CMainContext* context = Start();
  auto* notifications = UseFakeNotifications(context);
  notifications->SetPending(true);
  ShowWindow(FrameWindow(), SW_MINIMIZE);
  context->OnTrayOpen();
  EXPECT_FALSE(notifications->IsPending());
  EXPECT_FALSE(IsIconic(FrameWindow()));
  EXPECT_EQ(GetForegroundWindow(), FrameWindow());
}

TEST_F(MainContextTest, TheConsoleLogLiesInTheLogFolder) {
  EXPECT_EQ(GetConsoleLogFile(), dir.Path("data/Kestrel/ZEL/log/console.log"));
}

}  // namespace
}  // namespace shell_test
