// Main frames ("KSMainFrameClass") of programs that the test starts: which
// get the close request and the update-done message, and when they are ended.
#include "plugin_fixture.h"
#include "win32/testing/call_record_driver.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"

namespace plugin_test {
namespace {

using win32::testing::CallKind;
using win32::testing::RecordedCall;

std::vector<UINT> g_own_messages;

LRESULT CALLBACK OwnFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) g_own_messages.push_back(message);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MainWindowsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // A main frame of this program, whose name is not the client's.
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = OwnFrameProc;
    cls.lpszClassName = L"KSMainFrameClass";
    RegisterClassExW(&cls);
    own = CreateWindowExW(0, L"KSMainFrameClass", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_own_messages.clear();
    client = StartCopy("install/1.0.0.1/Client", "KSMainFrameClass");
    other_class = StartCopy("install/Client", "KSOtherClass");
    outside = StartCopy("other/Client", "KSMainFrameClass");
    ASSERT_TRUE(own && client && other_class && outside);
  }
  void TearDown() override { win32::testing::ResetWindowing(); }

  win32::testing::ManualClockScope clock;
  HWND own = nullptr;
  ChildProcess* client = nullptr;
  ChildProcess* other_class = nullptr;
  ChildProcess* outside = nullptr;
};

TEST_F(MainWindowsTest, TheUpdateDoneMessageGoesOnlyToTheClientsFrameInTheInstallFolder) {
  win32::testing::CallRecordScope record;
  EXPECT_EQ(Call("PostZelUpdateDoneMessage"), 0);
  const auto calls = record.Calls();
  EXPECT_EQ(client->ReadLine(), "2999 0 0");
  EXPECT_TRUE(GotNothingMore(client, WindowOf(client))) << "once";
  EXPECT_TRUE(GotNothingMore(other_class, WindowOf(other_class)));
  EXPECT_TRUE(GotNothingMore(outside, WindowOf(outside)));
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(g_own_messages.empty());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hwnd, WindowOf(client));
}

TEST_F(MainWindowsTest, AFrameThatStaysGetsTwoCloseRequestsASecondApartAndIsThenEnded) {
  win32::testing::CallRecordScope record;
  // A pause right after a post to the client's frame lasts until the frame has
  // reported the message (on the real clock, at most 30 s), so that the end of
  // its program cannot overtake the report on a loaded machine; then the pause
  // takes its time on the manual clock.
  std::vector<std::string> reported;
  win32::testing::SleepMovesClockScope pauses([&](DWORD) {
    const std::vector<RecordedCall> calls = record.Calls();  // the last one is this pause
    if (calls.size() < 2) return;
    const RecordedCall& before = calls[calls.size() - 2];
    if (before.kind == CallKind::kPost && before.hwnd == WindowOf(client)) reported.push_back(client->ReadLine(30000));
  });
  EXPECT_EQ(Call("KillZelProcess"), 603);
  const std::vector<RecordedCall> calls = record.Calls();
  EXPECT_EQ(reported, (std::vector<std::string>{"1999 0 0", "1999 0 0"}));
  EXPECT_EQ(client->Wait(), 128 + 9);
  EXPECT_EQ(other_class->Wait(), 128 + 9) << "a Client in the install folder, ended by name";
  EXPECT_TRUE(GotNothingMore(outside, WindowOf(outside)));
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(g_own_messages.empty());

  // Only the close requests are posted, each followed by a pause of a second.
  ASSERT_GE(calls.size(), 4u);
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].kind, CallKind::kPost);
    EXPECT_EQ(calls[i].hwnd, WindowOf(client));
    EXPECT_EQ(calls[i].message, 1999u);
    EXPECT_EQ(calls[i + 1].kind, CallKind::kSleep);
    EXPECT_EQ(calls[i + 1].ms, 1000u);
  }
  EXPECT_EQ(calls[2].at_ms, calls[0].at_ms + 1000);
  for (size_t i = 4; i < calls.size(); ++i) EXPECT_NE(calls[i].kind, CallKind::kPost) << i;
}

}  // namespace
}  // namespace plugin_test
