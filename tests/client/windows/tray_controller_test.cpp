// The tray icon: its clicks, menu commands and flashing, its tooltip, the
// right-click menu and the icon's life.
#include "support/shell_fixture.h"
#include "win32/testing/resource_driver.h"
#include "windows/TrayController.h"

namespace shell_test {
namespace {

using win32::testing::MenuOutcome;

// The code the shell sends for a balloon click, carried as the lParam of the icon's callback
// message.
const LPARAM kBalloonClick = NIN_BALLOONUSERCLICK;

// Records each call with the icon that showed at the time.
class RecordingTrayHandler : public ITrayHandler {
 public:
  // `window` must be the dispatcher's window, because the icon is registered there and IconName
  // looks it up by that handle.
  explicit RecordingTrayHandler(HWND window) : window_(window) {}
  // Each record joins the call name to the resource id of the icon showing at that moment. For
  // example, "open@137" means open ran while the alternate icon showed, which reveals whether
  // flashing stopped before or after the handler.
  void OnTrayExit() override { calls.push_back("exit@" + IconName()); }
  void OnTrayOpen() override { calls.push_back("open@" + IconName()); }
  std::vector<std::string> calls;

 private:
  std::string IconName() const {
    const auto icon = win32::testing::FindNotifyIcon(window_, kTrayIconId);
    // Returns "none" when no icon is registered on the window.
    return icon ? std::to_string(win32::testing::DescribeIcon(icon->icon).resource_id) : "none";
  }
  HWND window_;
};

class TrayControllerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The window must exist before the handler is made, because the handler keeps its handle.
    dispatcher.Create();
    handler = std::make_unique<RecordingTrayHandler>(dispatcher.GetHWND());
  }
  void TearDown() override {
    // The tray is destroyed before the menus are counted, so anything it still holds is freed
    // first.
    tray.reset();
    EXPECT_EQ(win32::testing::LiveMenuCount(), 0) << "every menu is freed";
    ShellTest::TearDown();
  }

  CTrayController* MakeTray(bool with_handler = true) {
    // Passing false gives the tray a null handler, which tests the paths that skip the handler.
    tray = std::make_unique<CTrayController>(&dispatcher, with_handler ? handler.get() : nullptr);
    // Init returns 1 once the icon is added.
    EXPECT_EQ(tray->Init(GetModuleHandleW(nullptr)), 1);
    return tray.get();
  }
  // As the application starts it.
  void StartFlash() {
    // Sets the flag and starts the timer with the tray as its receiver. Each tick then toggles
    // between icons 135 and 137.
    tray->m_flashing = 1;
    dispatcher.StartTimer(TIMER_TRAY_FLASH, TIMER_TRAY_FLASH_PERIOD_MS, tray.get());
  }
  std::optional<win32::testing::NotifyIcon> Icon() const {
    return win32::testing::FindNotifyIcon(dispatcher.GetHWND(), kTrayIconId);
  }
  // Resource ids of the icons that NIM_MODIFY showed from call `from` on.
  std::vector<UINT> ModifiedIcons(size_t from) const {
    // Calls before `from` are skipped, so a test sees only what its step changed. NIM_ADD and
    // NIM_DELETE calls are ignored.
    std::vector<UINT> ids;
    const auto calls = win32::testing::NotifyIconCalls(dispatcher.GetHWND(), kTrayIconId);
    for (size_t i = from; i < calls.size(); ++i) {
      if (calls[i].message == NIM_MODIFY) ids.push_back(win32::testing::DescribeIcon(calls[i].after.icon).resource_id);
    }
    return ids;
  }
  size_t CallCount() const { return win32::testing::NotifyIconCalls(dispatcher.GetHWND(), kTrayIconId).size(); }
  // Dereferences the optional, so an icon must already be registered.
  UINT IconId() const { return win32::testing::DescribeIcon(Icon()->icon).resource_id; }
  bool Press(LPARAM event) {
    // Posts the callback message the way the shell would, then pumps so the tray has handled it
    // before the test checks anything. The return value says whether the post succeeded.
    const bool posted = win32::testing::ClickNotifyIcon(dispatcher.GetHWND(), kTrayIconId, event);
    win32::testing::PumpUntilIdle();
    return posted;
  }

  CMessageDispatcher dispatcher;
  std::unique_ptr<RecordingTrayHandler> handler;
  std::unique_ptr<CTrayController> tray;
};

TEST_F(TrayControllerTest, InitAddsTheIconOnTheDispatchersWindow) {
  MakeTray();
  const auto calls = win32::testing::NotifyIconCalls(dispatcher.GetHWND(), kTrayIconId);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(calls[0].flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO));
  const auto icon = Icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->cbSize, static_cast<DWORD>(sizeof(NOTIFYICONDATAW))) << "the full-size form";
  // The tray must register its callback message under this exact string, or the ids would differ.
  EXPECT_EQ(icon->callback, RegisterWindowMessageW(L"Kestrel_ZEL{16DA7163-C950-4D6A-B083-3C69D4E2E572}"));
  EXPECT_EQ(icon->icon, ProgramIcon(135));
  EXPECT_EQ(icon->tip, L"Kestrel客服系统");
  EXPECT_EQ(icon->info_flags, static_cast<DWORD>(NIIF_USER));
  EXPECT_EQ(icon->info, L"");
  EXPECT_EQ(icon->info_title, L"");
}

TEST_F(TrayControllerTest, WithoutADispatcherWindowThereIsNoIcon) {
  // This dispatcher was never created, so it has no window. Init then returns 0 and adds no icon.
  CMessageDispatcher no_window;
  CTrayController lonely(&no_window, handler.get());
  EXPECT_EQ(lonely.Init(GetModuleHandleW(nullptr)), 0);
  EXPECT_EQ(win32::testing::NotifyIconCount(), 0u);
}

TEST_F(TrayControllerTest, ClicksCommandsAndTicks) {
  enum Event { kLeft, kBalloon, kMenuOpen, kMenuExit, kOtherCommand, kOtherLParam, kTick };
  struct Case {
    const char* name;
    Event event;
    bool flashing;
    int phase;
    bool handler;
    std::vector<std::string> calls;
    std::vector<UINT> icon_changes;
    bool timer_after;
    UINT icon_after;
  };
  // Phase 0 means one tick has run and 137 shows; phase 1 means 135 shows. Example: a left click
  // while flashing calls open while 137 still shows ("open@137"), then stopping restores 135,
  // giving {135}. Menu commands stop first, so they record "@135". Without a handler, nothing but
  // a tick changes anything.
  const Case cases[] = {
      {"left click while flashing: open, then stop", kLeft, true, 0, true, {"open@137"}, {135}, false, 135},
      {"left click, not flashing", kLeft, false, 1, true, {"open@135"}, {}, false, 135},
      {"balloon click while the normal icon shows", kBalloon, true, 1, true, {"open@135"}, {}, false, 135},
      {"balloon click on the alternate icon", kBalloon, true, 0, true, {"open@137"}, {135}, false, 135},
      {"menu 1: stop, then open", kMenuOpen, true, 0, true, {"open@135"}, {135}, false, 135},
      {"menu 123: stop, then exit", kMenuExit, true, 0, true, {"exit@135"}, {135}, false, 135},
      {"menu command while not flashing leaves the icon", kMenuExit, false, 1, true, {"exit@135"}, {}, false, 135},
      {"another command", kOtherCommand, true, 0, true, {}, {}, true, 137},
      {"another lParam", kOtherLParam, true, 0, true, {}, {}, true, 137},
      {"tick on the normal icon", kTick, true, 1, true, {}, {137}, true, 137},
      {"tick on the alternate icon", kTick, true, 0, true, {}, {135}, true, 135},
      {"no handler: left click", kLeft, true, 0, false, {}, {}, true, 137},
      {"no handler: balloon click", kBalloon, true, 0, false, {}, {}, true, 137},
      {"no handler: menu 1", kMenuOpen, true, 0, false, {}, {}, true, 137},
      {"no handler: menu 123", kMenuExit, true, 0, false, {}, {}, true, 137},
      {"no handler: tick", kTick, true, 0, false, {}, {135}, true, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's icons and call log. The tray.reset at the end removes this case's
    // tray before the next MakeTray.
    win32::testing::ResetNotifyArea();
    handler->calls.clear();
    MakeTray(c.handler);
    if (c.flashing) StartFlash();
    // One direct tick moves to phase 0 without waiting for the timer.
    if (c.phase == 0) tray->OnMessage(TIMER_TRAY_FLASH, 0, 0);
    ASSERT_EQ(IconId(), c.phase == 0 ? 137u : 135u);
    const size_t before = CallCount();
    switch (c.event) {
      case kLeft:
        ASSERT_TRUE(Press(WM_LBUTTONDOWN));
        break;
      case kBalloon:
        ASSERT_TRUE(Press(kBalloonClick));
        break;
      case kMenuOpen:
        tray->OnMessage(WM_COMMAND, kTrayMenuOpen, 0);
        break;
      case kMenuExit:
        tray->OnMessage(WM_COMMAND, kTrayMenuExit, 0);
        break;
      case kOtherCommand:
        // A command id that is neither menu entry, so the tray must ignore it.
        tray->OnMessage(WM_COMMAND, 5, 0);
        break;
      case kOtherLParam:
        ASSERT_TRUE(Press(WM_MOUSEMOVE));
        break;
      case kTick:
        tray->OnMessage(TIMER_TRAY_FLASH, 0, 0);
        break;
    }
    EXPECT_EQ(handler->calls, c.calls);
    EXPECT_EQ(ModifiedIcons(before), c.icon_changes);
    EXPECT_EQ(IconId(), c.icon_after);
    EXPECT_EQ(tray->m_flashing, c.timer_after ? 1 : 0);
    const size_t after = CallCount();
    // 500 ms of simulated time lets the timer fire again if it still runs. Only the number of
    // calls is checked, not which icon showed.
    win32::testing::AdvanceTime(500);
    EXPECT_EQ(CallCount() > after, c.timer_after) << "the flash timer runs on";
    tray.reset();
  }
}

TEST_F(TrayControllerTest, StopFlashRestoresTheNormalIconOnlyWhenNeeded) {
  for (int phase : {0, 1}) {
    SCOPED_TRACE(phase);
    win32::testing::ResetNotifyArea();
    MakeTray();
    StartFlash();
    // 500 ms gives one tick, so the icon moves to 137. Phase 1 stays on 135.
    if (phase == 0) win32::testing::AdvanceTime(500);
    ASSERT_EQ(IconId(), phase == 0 ? 137u : 135u);
    const size_t before = CallCount();
    // StopFlash sends a modify only when the alternate icon is showing. On the normal icon it
    // sends nothing.
    tray->StopFlash();
    EXPECT_EQ(ModifiedIcons(before), phase == 0 ? std::vector<UINT>{135} : std::vector<UINT>{});
    EXPECT_EQ(tray->m_flashing, 0);
    win32::testing::AdvanceTime(2000);
    // The expected count includes the restore call from phase 0 and no tick during the 2000 ms.
    EXPECT_EQ(CallCount(), before + (phase == 0 ? 1 : 0)) << "the timer is gone";
    tray.reset();
  }
}

TEST_F(TrayControllerTest, TheTipSurvivesFlashing) {
  MakeTray();
  tray->SetTip(L"3 条新消息");
  StartFlash();
  const size_t before = CallCount();
  // 1500 ms gives three ticks (137, 135, 137), and StopFlash adds the fourth modify, restoring
  // 135.
  win32::testing::AdvanceTime(1500);
  tray->StopFlash();
  EXPECT_EQ(ModifiedIcons(before), (std::vector<UINT>{137, 135, 137, 135}));
  for (const auto& call : win32::testing::NotifyIconCalls(dispatcher.GetHWND(), kTrayIconId)) {
    if (call.message == NIM_MODIFY) {
      EXPECT_EQ(call.after.tip, L"3 条新消息");
    }
  }
}

TEST_F(TrayControllerTest, SetTipCutsALongTextWithoutSplittingACharacter) {
  const wchar_t kFace = static_cast<wchar_t>(0x1F600);  // two UTF-16 units
  struct Case {
    const char* name;
    std::wstring tip;
    std::wstring shown;
  };
  // The limit is 127 UTF-16 units. 126 z plus a two-unit pair would need 128, so the pair is
  // dropped whole. With 125 z the pair ends exactly at 127 and stays, and "tail" is cut.
  const Case cases[] = {
      {"short", L"Kestrel客服系统 2", L"Kestrel客服系统 2"},
      {"exactly 127 units", std::wstring(127, L'x'), std::wstring(127, L'x')},
      {"200 units", std::wstring(200, L'y'), std::wstring(127, L'y')},
      {"a pair across the cut goes whole", std::wstring(126, L'z') + kFace + L"tail", std::wstring(126, L'z')},
      {"a pair that fits stays", std::wstring(125, L'z') + kFace + L"tail", std::wstring(125, L'z') + kFace},
  };
  MakeTray();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tray->SetTip(c.tip);
    EXPECT_EQ(Icon()->tip, c.shown);
    // Each SetTip's last icon call must carry the tip flag, or the shell would keep the old tip.
    EXPECT_EQ(win32::testing::NotifyIconCalls(dispatcher.GetHWND(), kTrayIconId).back().flags & NIF_TIP,
              static_cast<UINT>(NIF_TIP));
  }
  // Text kept as UTF-16 (two wide characters per pair) is cut the same way.
  const std::wstring utf16 = std::wstring(126, L'z') + L"\xD83D\xDE00";
  // This is the same 126-plus-pair text written as two surrogates. A limit of 127 drops the pair
  // whole, and 128 keeps all of it.
  EXPECT_EQ(CutToUtf16Units(utf16, 127), std::wstring(126, L'z'));
  EXPECT_EQ(CutToUtf16Units(utf16, 128), utf16);
}

TEST_F(TrayControllerTest, TheRightClickMenu) {
  MakeTray();
  // The menu must open at this cursor position.
  win32::testing::SetCursorPosition(POINT{1850, 1070});
  std::optional<win32::testing::TrackedMenu> open;
  bool hooked_while_open = false;
  // The callback runs while the menu is being tracked, so it captures the open menu and the
  // pointer hook state at that moment.
  win32::testing::WhileMenuOpen([&] {
    open = win32::testing::OpenMenu();
    hooked_while_open = pointer_watch::testing::CurrentSettings().hooked;
  });
  // The entry is queued before the press. The right click then opens the menu and picks it.
  win32::testing::ChooseMenuEntry(L"退出");
  ASSERT_TRUE(Press(WM_RBUTTONDOWN));
  ASSERT_TRUE(open);
  ASSERT_EQ(open->items.size(), 2u);
  EXPECT_EQ(open->items[0].text, L"打开");
  EXPECT_EQ(open->items[0].id, 1u);
  EXPECT_EQ(open->items[1].text, L"退出");
  EXPECT_EQ(open->items[1].id, 123u);
  EXPECT_EQ(open->flags, static_cast<UINT>(TPM_BOTTOMALIGN));
  EXPECT_EQ(open->x, 1850);
  EXPECT_EQ(open->y, 1070);
  EXPECT_EQ(open->owner, dispatcher.GetHWND());
  EXPECT_TRUE(hooked_while_open);
  EXPECT_FALSE(pointer_watch::testing::CurrentSettings().hooked) << "unhooked once the menu closed";
  // The exit is recorded with 135 because no flashing was started.
  EXPECT_EQ(handler->calls, std::vector<std::string>{"exit@135"});
  EXPECT_EQ(win32::testing::LiveMenuCount(), 0);

  // WM_COMMAND stays registered: a second registration would fail and show no menu.
  win32::testing::ChooseMenuEntry(L"打开");
  ASSERT_TRUE(Press(WM_RBUTTONDOWN));
  // Dismissing closes the menu without a choice, so the handler gets no call. The menu is still
  // logged, which makes three menus in all.
  win32::testing::DismissMenu();
  ASSERT_TRUE(Press(WM_RBUTTONDOWN));
  EXPECT_EQ(win32::testing::MenuLog().size(), 3u);
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"exit@135", "open@135"}));
  EXPECT_EQ(win32::testing::LiveMenuCount(), 0);
}

// Takes WM_COMMAND on the dispatcher before the tray can.
class OtherReceiver : public IMessageReceiver {
 public:
  // Ignores every message. It exists only to hold the WM_COMMAND registration.
  void OnMessage(UINT, WPARAM, LPARAM) override {}
};

TEST_F(TrayControllerTest, WithWmCommandTakenNoMenuShowsAndTheNextPressTriesAgain) {
  MakeTray();
  OtherReceiver other;
  // Registering WM_COMMAND here first makes the tray's registration fail on the next press, so its
  // menu is built and freed without being shown.
  ASSERT_EQ(dispatcher.RegisterMessage(WM_COMMAND, &other), 1);
  win32::testing::ChooseMenuEntry(L"打开");
  ASSERT_TRUE(Press(WM_RBUTTONDOWN));
  EXPECT_TRUE(win32::testing::MenuLog().empty());
  EXPECT_EQ(win32::testing::LiveMenuCount(), 0) << "the menu built for the press is freed";
  EXPECT_FALSE(pointer_watch::testing::CurrentSettings().hooked);
  dispatcher.RemoveReceiver(&other);
  // With the receiver removed, this press shows the menu and uses the choice queued earlier.
  ASSERT_TRUE(Press(WM_RBUTTONDOWN));
  ASSERT_EQ(win32::testing::MenuLog().size(), 1u);
  EXPECT_EQ(win32::testing::MenuLog()[0].outcome, MenuOutcome::kChosen);
  EXPECT_EQ(handler->calls, std::vector<std::string>{"open@135"});
}

TEST_F(TrayControllerTest, WithoutAHandlerARightClickShowsNoMenu) {
  MakeTray(false);
  win32::testing::ChooseMenuEntry(L"退出");
  // Without a handler, no menu is tracked and none is left alive.
  ASSERT_TRUE(Press(WM_RBUTTONDOWN));
  EXPECT_TRUE(win32::testing::MenuLog().empty());
  EXPECT_EQ(win32::testing::LiveMenuCount(), 0);
}

TEST_F(TrayControllerTest, AfterTheDestructorTheIconIsGoneAndNothingReachesIt) {
  MakeTray();
  StartFlash();
  // The callback id is read before destruction, because Icon() finds nothing afterwards.
  const UINT callback = Icon()->callback;
  tray.reset();
  EXPECT_EQ(win32::testing::NotifyIconCount(), 0u);
  const size_t calls = CallCount();
  // These are posted straight to the dispatcher's window with the old callback id. Neither they
  // nor 2000 ms of timer time reach the handler, make an icon call or open a menu.
  PostMessageW(dispatcher.GetHWND(), callback, kTrayIconId, WM_LBUTTONDOWN);
  PostMessageW(dispatcher.GetHWND(), callback, kTrayIconId, WM_RBUTTONDOWN);
  win32::testing::AdvanceTime(2000);
  EXPECT_TRUE(handler->calls.empty());
  EXPECT_EQ(CallCount(), calls);
  EXPECT_TRUE(win32::testing::MenuLog().empty());
}

}  // namespace
}  // namespace shell_test
