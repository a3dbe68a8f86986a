// The general settings window on a real zel.ini and the registry stand-in:
// options set from the settings without writing, each change written once
// as its option says, failures logged and shown.
#include <regex>

#include "base/AutoRun.h"
#include "base/GeneralSettings.h"
#include "support/shell_fixture.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/system_driver.h"
#include "windows/SettingWindowLauncher.h"

namespace shell_test {
namespace {

// Stores each mute value the settings report, so a test can check both how many reports arrived
// and what each one said.
class MuteRecorder : public IGeneralSettingsHandler {
 public:
  void OnMuteChanged(bool mute) override { mutes.push_back(mute); }
  std::vector<bool> mutes;
};

class SettingWindowTest : public ShellTest {
 protected:
  // Runs the window modally; `act` plays the user, then the window is closed.
  void RunWindow(const std::function<void(HWND)>& act, HWND parent = nullptr) {
    // The answer is queued before ShowModal because ShowModal blocks until the window closes. The
    // callback runs inside the modal loop, plays the user, and then clicks closebtn so that
    // ShowModal can return.
    DuiLib::testing::AnswerNextModal([&](HWND window) {
      act(window);
      ASSERT_TRUE(DuiLib::testing::Click(window, L"closebtn"));
    });
    launcher.ShowModal(parent);
    // If the count is zero, the modal window really opened and used the answer. Otherwise the
    // checks inside `act` would never have run and the test would pass silently.
    EXPECT_EQ(DuiLib::testing::PendingModalAnswers(), 0u);
  }

  static COptionUI* Option(HWND window, const wchar_t* name) {
    // The cast assumes the named control is an option, and Find's result is used without a check.
    return static_cast<COptionUI*>(DuiLib::testing::Find(window, name));
  }
  static bool Selected(HWND window, const wchar_t* name) { return Option(window, name)->IsSelected(); }

  // The option's "selectchanged" as a window would get it, with the option in `selected` state.
  static void Deliver(HWND window, const wchar_t* name, bool selected) {
    // The false argument stops Selected from raising its own event. SendNotify below then sends
    // exactly one selectchanged, and the option is already in its new state when it arrives.
    COptionUI* option = Option(window, name);
    option->Selected(selected, false);
    DuiLib::testing::ManagerOf(window)->SendNotify(option, DUI_MSGTYPE_SELECTCHANGED);
  }

  std::string IniText() const { return win32::testing::ReadFileText(IniPath()); }
  // Stands in for the current user's registry hive, so registry writes show up as file text.
  std::string RegistryText() const { return win32::testing::ReadFileText(dir.Path("config/win32-registry/current-user")); }

  // A launcher "ZELClient" in the folder above the program's.
  void PlaceLauncher() {
    // An empty file named ZELClient, one folder above the program's folder, is the launcher these
    // tests rely on. Auto start succeeds with it and fails in the NoLauncher case.
    dir.WriteFile("app/ZELClient", "");
    dir.MakeDir("app/1.7.0.0");
    const std::string program = dir.Path("app/1.7.0.0/Client");
    // The reset destroys the old scope, and so restores its path, before the new scope is built. A
    // plain assignment would build the new scope first and then destroy the old one.
    program_.reset();
    program_ = std::make_unique<win32::testing::ExecutablePathScope>(std::wstring(program.begin(), program.end()));
  }
  void NoLauncher() {
    // The program path's parent folder holds no launcher, so auto start cannot be set.
    const std::string program = dir.Path("nowhere/1.7.0.0/Client");
    program_.reset();
    program_ = std::make_unique<win32::testing::ExecutablePathScope>(std::wstring(program.begin(), program.end()));
  }

  // Each member takes the address of the member above it. C++ builds members in declaration order,
  // so this order must stay.
  MuteRecorder mute;
  CGeneralSettings settings{&mute};
  CSettingWindowLauncher launcher{&settings};

 private:
  // Overrides the executable path for as long as it lives. It stays null until PlaceLauncher or
  // NoLauncher runs.
  std::unique_ptr<win32::testing::ExecutablePathScope> program_;
};

TEST_F(SettingWindowTest, OpeningShowsTheSettingsAndWritesNothing) {
  PlaceLauncher();
  // Auto run is turned on before the snapshots, so the registry text already holds the run value
  // when the window reads it.
  ASSERT_TRUE(SetAutoRun(true));
  // CloseExit=0 selects the tray option and PopupDefault=0 selects the non-default browser.
  // NotifyShow is left out on purpose to test the missing-key default.
  WriteIni("[ZEL]\nCloseExit=0\nPopupDefault=0\n[Notice]\nNotifyFlashIcon=1\nNotifySound=0\nNotifyBalloon=0\n");
  // Both snapshots are taken before the window opens. If they still match after it closes, opening
  // and closing wrote nothing.
  const std::string ini = IniText();
  const std::string registry = RegistryText();
  RunWindow([](HWND window) {
    EXPECT_FALSE(Selected(window, L"close-wnd-exit"));
    EXPECT_TRUE(Selected(window, L"close-wnd-tray"));
    EXPECT_TRUE(Selected(window, L"auto-start-option"));
    EXPECT_TRUE(Selected(window, L"notification-flash-option"));
    EXPECT_FALSE(Selected(window, L"notification-sound-option"));
    EXPECT_FALSE(Selected(window, L"notification-Balloon-option"));
    EXPECT_TRUE(Selected(window, L"notification-show-option")) << "a missing key reads as 1";
    EXPECT_FALSE(Selected(window, L"default-browser"));
    EXPECT_TRUE(Selected(window, L"kestrel-browser"));
  });
  EXPECT_EQ(IniText(), ini);
  EXPECT_EQ(RegistryText(), registry);
  EXPECT_TRUE(mute.mutes.empty());
  EXPECT_TRUE(win32::testing::MessageBoxLog().empty());
}

TEST_F(SettingWindowTest, AFreshProfileSelectsTheDefaults) {
  // With no ini file at all, each option shows its default: exit on close, the default browser,
  // all four reminders on, and auto start off.
  RunWindow([](HWND window) {
    EXPECT_TRUE(Selected(window, L"close-wnd-exit"));
    EXPECT_FALSE(Selected(window, L"close-wnd-tray"));
    EXPECT_FALSE(Selected(window, L"auto-start-option"));
    for (const wchar_t* reminder : {L"notification-flash-option", L"notification-sound-option",
                                    L"notification-Balloon-option", L"notification-show-option"}) {
      EXPECT_TRUE(Selected(window, reminder));
    }
    EXPECT_TRUE(Selected(window, L"default-browser"));
    EXPECT_FALSE(Selected(window, L"kestrel-browser"));
  });
  EXPECT_EQ(IniText(), "") << "no zel.ini was made";
}

TEST_F(SettingWindowTest, EachChangeWritesItsSetting) {
  using Step = std::pair<const wchar_t*, bool>;  // option, selected after
  struct Case {
    const char* name;
    std::vector<Step> notifications;  // delivered in this order
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  };
  // Each radio pair is covered by all four single notifications and all four two-step orders.
  // Whichever option of the pair the window hears from, and in whatever order, the key gets the
  // same value. For example, "exit deselected alone" still writes CloseExit=0.
  const Case cases[] = {
      {"tray selected alone", {{L"close-wnd-tray", true}}, L"ZEL", L"CloseExit", L"0"},
      {"exit deselected alone", {{L"close-wnd-exit", false}}, L"ZEL", L"CloseExit", L"0"},
      {"exit selected alone", {{L"close-wnd-exit", true}}, L"ZEL", L"CloseExit", L"1"},
      {"tray deselected alone", {{L"close-wnd-tray", false}}, L"ZEL", L"CloseExit", L"1"},
      {"tray selected, then exit deselected",
       {{L"close-wnd-tray", true}, {L"close-wnd-exit", false}}, L"ZEL", L"CloseExit", L"0"},
      {"exit deselected, then tray selected",
       {{L"close-wnd-exit", false}, {L"close-wnd-tray", true}}, L"ZEL", L"CloseExit", L"0"},
      {"exit selected, then tray deselected",
       {{L"close-wnd-exit", true}, {L"close-wnd-tray", false}}, L"ZEL", L"CloseExit", L"1"},
      {"tray deselected, then exit selected",
       {{L"close-wnd-tray", false}, {L"close-wnd-exit", true}}, L"ZEL", L"CloseExit", L"1"},
      {"kestrel browser selected alone", {{L"kestrel-browser", true}}, L"ZEL", L"PopupDefault", L"0"},
      {"default browser deselected alone", {{L"default-browser", false}}, L"ZEL", L"PopupDefault", L"0"},
      {"default browser selected alone", {{L"default-browser", true}}, L"ZEL", L"PopupDefault", L"1"},
      {"kestrel browser deselected alone", {{L"kestrel-browser", false}}, L"ZEL", L"PopupDefault", L"1"},
      {"kestrel selected, then default deselected",
       {{L"kestrel-browser", true}, {L"default-browser", false}}, L"ZEL", L"PopupDefault", L"0"},
      {"default deselected, then kestrel selected",
       {{L"default-browser", false}, {L"kestrel-browser", true}}, L"ZEL", L"PopupDefault", L"0"},
      {"default selected, then kestrel deselected",
       {{L"default-browser", true}, {L"kestrel-browser", false}}, L"ZEL", L"PopupDefault", L"1"},
      {"kestrel deselected, then default selected",
       {{L"kestrel-browser", false}, {L"default-browser", true}}, L"ZEL", L"PopupDefault", L"1"},
      {"flash off", {{L"notification-flash-option", false}}, L"Notice", L"NotifyFlashIcon", L"0"},
      {"flash on", {{L"notification-flash-option", true}}, L"Notice", L"NotifyFlashIcon", L"1"},
      {"sound off", {{L"notification-sound-option", false}}, L"Notice", L"NotifySound", L"0"},
      {"balloon off", {{L"notification-Balloon-option", false}}, L"Notice", L"NotifyBalloon", L"0"},
      {"show off", {{L"notification-show-option", false}}, L"Notice", L"NotifyShow", L"0"},
      {"show on", {{L"notification-show-option", true}}, L"Notice", L"NotifyShow", L"1"},
  };
  RunWindow([&](HWND window) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The ini is emptied before each case, so the file holds only what this case writes.
      WriteIni("");
      // Every option in the case is set before any notification goes out. By the first delivery
      // the pair already shows its final state, as it would after a real click on one radio.
      for (const Step& step : c.notifications) Option(window, step.first)->Selected(step.second, false);
      for (const Step& step : c.notifications) Deliver(window, step.first, step.second);
      EXPECT_EQ(IniValue(c.section, c.key), c.value);
      const std::string text = IniText();
      // Counting '=' works because the file started empty. Even when a radio pair sends two
      // notifications, the file must end with a single assignment.
      EXPECT_EQ(std::count(text.begin(), text.end(), '='), 1) << "only that key: " << text;
    }
  });
  EXPECT_TRUE(win32::testing::MessageBoxLog().empty());
}

TEST_F(SettingWindowTest, TheUsersClicksWriteOnceAndClosingWritesNothingMore) {
  std::string before_close;
  RunWindow([&](HWND window) {
    // These real clicks go through the window's own handling. Each one flips its option away from
    // the default, so all three keys read 0 afterwards.
    ASSERT_TRUE(DuiLib::testing::Click(window, L"close-wnd-tray"));
    ASSERT_TRUE(DuiLib::testing::Click(window, L"kestrel-browser"));
    ASSERT_TRUE(DuiLib::testing::Click(window, L"notification-sound-option"));
    EXPECT_EQ(IniValue(L"ZEL", L"CloseExit"), L"0");
    EXPECT_EQ(IniValue(L"ZEL", L"PopupDefault"), L"0");
    EXPECT_EQ(IniValue(L"Notice", L"NotifySound"), L"0");
    // A second click on sound writes 1 at once, which shows that each click writes immediately and
    // not when the window closes.
    ASSERT_TRUE(DuiLib::testing::Click(window, L"notification-sound-option"));
    EXPECT_EQ(IniValue(L"Notice", L"NotifySound"), L"1");
    // Taken inside `act`, before the closebtn click that RunWindow adds, so the check after return
    // measures only what closing wrote.
    before_close = IniText();
  });
  EXPECT_EQ(IniText(), before_close);
  // Only the sound clicks report a mute: turning sound off reports true and turning it on reports
  // false. The close and browser clicks report nothing.
  EXPECT_EQ(mute.mutes, (std::vector<bool>{true, false})) << "the page is told once per change";
}

TEST_F(SettingWindowTest, AutoStartSwitchesTheRunValue) {
  // Without the launcher, setting the run value fails (see the failure cases below).
  PlaceLauncher();
  RunWindow([](HWND window) {
    ASSERT_TRUE(DuiLib::testing::Click(window, L"auto-start-option"));
    EXPECT_TRUE(IsAutoRunEnabled());
    ASSERT_TRUE(DuiLib::testing::Click(window, L"auto-start-option"));
    EXPECT_FALSE(IsAutoRunEnabled());
  });
  EXPECT_TRUE(win32::testing::MessageBoxLog().empty());
  EXPECT_EQ(IniText(), "") << "the switch is not kept in zel.ini";
}

TEST_F(SettingWindowTest, AFailedWriteIsLoggedAndShown) {
  struct Case {
    const char* name;
    bool data_folder;
    const wchar_t* option;
    const char* logged_name;
  };
  // Each case fails in a different way: auto start fails for lack of a launcher, and the ini
  // options fail for lack of a data folder, once for a check option and once for a radio pair.
  const Case cases[] = {
      {"auto start without a launcher", true, L"auto-start-option", "auto-start-option"},
      {"no data folder", false, L"notification-flash-option", "notification-flash-option"},
      {"no data folder, a radio pair", false, L"close-wnd-exit", "close-wnd-exit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win32::testing::ResetMessageBoxes();
    NoLauncher();
    // These scopes are filled only for cases without a data folder. They point HOME and
    // XDG_DATA_HOME under /proc and are restored when the loop iteration ends.
    std::optional<win32::testing::EnvScope> home;
    std::optional<win32::testing::EnvScope> data;
    if (!c.data_folder) {
      home.emplace("HOME", "/proc/no-home");
      data.emplace("XDG_DATA_HOME", "/proc/no-data");
    }
    // Taken before the window opens, so the single new entry can be pinned to the click.
    const size_t errors = Errors().size();
    RunWindow([&](HWND window) {
      ASSERT_TRUE(DuiLib::testing::Click(window, c.option));
      // The expected state is false only for the flash option, which starts selected and is turned
      // off. The failed write does not return any option to its earlier state.
      EXPECT_EQ(Selected(window, c.option), !(std::wstring(c.option) == L"notification-flash-option"))
          << "the option keeps its new state";
    });
    ASSERT_EQ(Errors().size(), errors + 1);
    // The log line names the source file and the option. The error number varies, so it is matched
    // by pattern.
    EXPECT_TRUE(std::regex_match(Errors().back(), std::regex(std::string("SettingWindow\\.cpp: Setting failed: ") +
                                                             c.logged_name + " - error: [0-9]+")))
        << Errors().back();
    const auto boxes = win32::testing::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // A null owner means the message box is not owned by the settings window, and MB_OK gives it a
    // single button.
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, L"设置未生效！");
    EXPECT_EQ(boxes[0].caption, L"Kestrel客服系统");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
  }
}

TEST_F(SettingWindowTest, TheSettingsButtonOpensTheWindowOverTheFrame) {
  CMainContext* context = Start();
  // The settings window must end up owned by this frame, the one from the context started above.
  const HWND frame = FrameWindow();
  bool seen = false;
  DuiLib::testing::AnswerNextModal([&](HWND window) {
    seen = true;
    // One 64-wide buffer is reused for the class name and the title. Both calls truncate longer
    // text to fit.
    wchar_t text[64] = {};
    GetClassNameW(window, text, 64);
    EXPECT_STREQ(text, L"KSSettingWindowClass");
    GetWindowTextW(window, text, 64);
    EXPECT_STREQ(text, L"Kestrel客服工作台-设置");
    EXPECT_EQ(GetWindow(window, GW_OWNER), frame);
    // The owner stays disabled while the modal window is up. After close, the frame must be
    // enabled again, which is checked below.
    EXPECT_FALSE(IsWindowEnabled(frame)) << "modal";
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 480);
    EXPECT_EQ(rect.bottom - rect.top, 454);
    ASSERT_TRUE(DuiLib::testing::Click(window, L"notification-show-option"));
    ASSERT_TRUE(DuiLib::testing::Click(window, L"closebtn"));
  });
  // The queued answer runs inside this click, so `seen` is already set when Click returns.
  ASSERT_TRUE(DuiLib::testing::Click(frame, L"menubtn"));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(IsWindowEnabled(frame));
  // The click inside the window wrote through the context's own settings object, not the fixture's
  // `settings`.
  EXPECT_EQ(IniValue(L"Notice", L"NotifyShow"), L"0") << "through the context's settings";
  EXPECT_NE(context->m_pSettingWindowLauncher, nullptr);
}

}  // namespace
}  // namespace shell_test
