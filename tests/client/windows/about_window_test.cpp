// The about window: the version label, the update offer, the restart button
// and how the main frame opens it.
#include "support/shell_fixture.h"
#include "windows/AboutWindow.h"

namespace shell_test {
namespace {

// Stub receiver that counts StartUpdate calls, so a test can prove the restart button asks for the
// update exactly once; OnUpdateReady does nothing because no test here drives it.
class RecordingReceiver : public IUpdateReceiver {
 public:
  void OnUpdateReady() override {}
  void StartUpdate() override { ++starts; }
  int starts = 0;
};

class AboutWindowTest : public ShellTest {
 protected:
  // Opens the window as the controller does, over `owner`; `act` plays the user.
  void RunAbout(IUpdateReceiver* receiver, const std::wstring& version, bool hasUpdate, HWND owner,
                const std::function<void(HWND)>& act) {
    // The window is built from the receiver, the version text and the update flag alone; Create
    // must succeed before ShowModal, or there is no window to run.
    CAboutWindow about(receiver, version, hasUpdate);
    ASSERT_NE(about.Create(owner, L"关于", 0, 0), nullptr);
    // The answer is queued before ShowModal because ShowModal blocks in its own loop; the queued
    // callback acts inside that loop and must close the window, or the modal run would not return.
    DuiLib::testing::AnswerNextModal(act);
    about.ShowModal();
    EXPECT_EQ(about.GetHWND(), nullptr) << "the modal run ends with the window";
  }
  static bool Visible(HWND window, const wchar_t* name) { return DuiLib::testing::Find(window, name)->IsVisible(); }
  static std::wstring Label(HWND window) { return DuiLib::testing::Find(window, L"version-label")->GetText().GetData(); }
};

TEST_F(AboutWindowTest, TheVersionAndTheUpdateOffer) {
  struct Case {
    std::wstring version;
    bool hasUpdate;
    std::wstring label;
  };
  const Case cases[] = {
      {L"1.7.5.1", false, L"当前版本: V1.7.5.1"},
      {L"1.8.0.0", true, L"当前版本: V1.8.0.0"},
      {L"", false, L"当前版本: V"},
      {L"", true, L"当前版本: V"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.version) + (c.hasUpdate ? " with update" : ""));
    RunAbout(nullptr, c.version, c.hasUpdate, nullptr, [&](HWND window) {
      EXPECT_EQ(Label(window), c.label);
      EXPECT_EQ(Visible(window, L"update"), c.hasUpdate);
      EXPECT_EQ(Visible(window, L"not-update"), !c.hasUpdate);
      // Click returns false for a hidden control, so without an update the start button cannot be
      // pressed; with an update the receiver here is null, so the click must work without one.
      EXPECT_EQ(DuiLib::testing::Click(window, L"start-update-button"), c.hasUpdate) << "a hidden button";
      ASSERT_TRUE(DuiLib::testing::Click(window, L"closebtn"));
    });
  }
}

TEST_F(AboutWindowTest, RestartingAsksForTheUpdateOnceAndLeavesTheWindowOpen) {
  RecordingReceiver receiver;
  RunAbout(&receiver, L"1.7.5.1", true, nullptr, [&](HWND window) {
    ASSERT_TRUE(DuiLib::testing::Click(window, L"start-update-button"));
    // Pump so that any work the click posted has run before the count is read.
    win32::testing::PumpUntilIdle();
    EXPECT_EQ(receiver.starts, 1);
    EXPECT_TRUE(IsWindow(window));
    ASSERT_TRUE(DuiLib::testing::Click(window, L"closebtn"));
  });
  // Read again after the modal run has ended, to show that closing does not ask for a second
  // update.
  EXPECT_EQ(receiver.starts, 1);
}

TEST_F(AboutWindowTest, TheFramesButtonsOpenItWithTheControllersState) {
  CMainContext* context = Start();
  CMainFrameController controller(context, L"2.0.1.3", context->m_pGeneralSettings);
  controller.CreateMainFrame();
  const HWND frame = controller.GetMainFrame()->GetHWND();
  struct Seen {
    std::wstring cls, title, label;
    HWND owner;
    bool update;
    bool frame_enabled;
  };
  std::vector<Seen> seen;
  // Records what the about window shows, and the frame's state, while the modal run is live; it
  // then closes the window so that the click that opened it can return.
  auto look = [&](HWND window) {
    wchar_t text[64] = {};
    Seen s;
    GetClassNameW(window, text, 64);
    s.cls = text;
    GetWindowTextW(window, text, 64);
    s.title = text;
    s.label = Label(window);
    s.owner = GetWindow(window, GW_OWNER);
    s.update = Visible(window, L"update");
    s.frame_enabled = IsWindowEnabled(frame) != FALSE;
    seen.push_back(s);
    DuiLib::testing::Click(window, L"closebtn");
  };
  DuiLib::testing::AnswerNextModal(look);
  ASSERT_TRUE(DuiLib::testing::Click(frame, L"aboutinfobtn"));
  // After OnUpdateReady the frame shows updatebtn in place of aboutinfobtn, so the second opening
  // goes through updatebtn and must show the update offer.
  controller.OnUpdateReady();
  DuiLib::testing::AnswerNextModal(look);
  ASSERT_TRUE(DuiLib::testing::Click(frame, L"updatebtn"));
  ASSERT_EQ(seen.size(), 2u);
  const std::wstring label = L"当前版本: V2.0.1.3";
  for (const Seen& s : seen) {
    EXPECT_EQ(s.cls, L"KSAboutWindowClass");
    EXPECT_EQ(s.title, L"关于");
    EXPECT_EQ(s.owner, frame);
    EXPECT_FALSE(s.frame_enabled) << "modal";
    EXPECT_EQ(s.label, label);
  }
  EXPECT_FALSE(seen[0].update);
  EXPECT_TRUE(seen[1].update);
  // Once the modal run ends, the owner frame is enabled again.
  EXPECT_TRUE(IsWindowEnabled(frame));
}

TEST_F(AboutWindowTest, WithoutAFrameNothingOpens) {
  // CreateMainFrame is never called, so the controller has no frame and ShowAboutWindow must not
  // start a modal run.
  CMainFrameController controller(nullptr, L"1.0.0.0", nullptr);
  DuiLib::testing::AnswerNextModal([](HWND) { ADD_FAILURE() << "no window expected"; });
  controller.ShowAboutWindow();
  // The queued answer is still pending, which proves that no modal run consumed it.
  EXPECT_EQ(DuiLib::testing::PendingModalAnswers(), 1u);
}

}  // namespace
}  // namespace shell_test
