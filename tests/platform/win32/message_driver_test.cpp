// The test driver moves time and pumps the queue as it promises.
#include <thread>

#include "win32/clock.h"
#include "window_recorder.h"

namespace win32_test {
namespace {

using win32::testing::AdvanceTime;
using win32::testing::PumpUntil;
using win32::testing::PumpUntilIdle;

using DriverTest = ClockedWindowTest;

TEST_F(DriverTest, AdvanceTimeFiresTimersInDueOrderAtTheirDueTimes) {
  HWND hwnd = Make();
  const DWORD start = GetTickCount();
  SetTimer(hwnd, 300, 300, nullptr);
  SetTimer(hwnd, 200, 200, nullptr);
  SetTimer(hwnd, 500, 500, nullptr);
  // Each timer posts a message that must be handled within its own step.
  recorder.On(WM_TIMER, [](HWND h, WPARAM id, LPARAM) {
    PostMessageW(h, WM_USER, id, 0);
    return 0;
  });
  // Timers at 200, 300 and 500 ms over 550 ms: the 200 timer fires at 200 and 400, the 300 timer
  // at 300 (600 is past the end) and the 500 timer at 500. Each WM_TIMER is followed by its posted
  // WM_USER at the same tick.
  AdvanceTime(550);
  std::vector<std::pair<WPARAM, DWORD>> fired;
  for (const Event& e : recorder.Events()) {
    // Subtracting start turns each event's absolute tick into an offset from the test's beginning.
    if (e.message == WM_TIMER || e.message == WM_USER) fired.emplace_back(e.wParam, e.tick - start);
  }
  const std::vector<std::pair<WPARAM, DWORD>> expected = {
      {200, 200}, {200, 200}, {300, 300}, {300, 300}, {200, 400}, {200, 400}, {500, 500}, {500, 500},
  };
  EXPECT_EQ(fired, expected);
  // The clock ends exactly at the requested 550, not at the last timer.
  EXPECT_EQ(GetTickCount() - start, 550u);
}

TEST_F(DriverTest, PumpUntilIdleDispatchesWhatIsPostedMeanwhile) {
  HWND hwnd = Make();
  // Nothing is queued yet, so the pump reports that it dispatched nothing.
  EXPECT_FALSE(PumpUntilIdle());
  recorder.On(WM_USER, [](HWND h, WPARAM n, LPARAM) {
    if (n > 0) PostMessageW(h, WM_USER, n - 1, 0);
    return 0;
  });
  // The handler reposts 3, 2, 1, 0 and stops at 0, which makes four WM_USER messages in one pump.
  PostMessageW(hwnd, WM_USER, 3, 0);
  EXPECT_TRUE(PumpUntilIdle());
  EXPECT_EQ(recorder.Messages(hwnd, {WM_USER}).size(), 4u);
  EXPECT_EQ(win32::testing::PostedMessageCount(), 0u);
}

TEST_F(DriverTest, PumpUntilWaitsForAWorkersPost) {
  HWND hwnd = Make();
  bool done = false;
  recorder.On(WM_APP, [&](HWND, WPARAM, LPARAM) {
    done = true;
    return 0;
  });
  std::thread worker([hwnd] { PostMessageW(hwnd, WM_APP, 0, 0); });
  EXPECT_TRUE(PumpUntil([&] { return done; }));
  // Joined before the next call, so the worker's post has finished.
  worker.join();
  EXPECT_FALSE(PumpUntil([] { return false; }, 10)) << "gives up at the real-time deadline";
}

TEST_F(DriverTest, PumpsKeepTheQuitMessageForTheTest) {
  int code = 0;
  // No quit is pending at the start.
  EXPECT_FALSE(win32::testing::TakeQuit(&code));
  PostQuitMessage(5);
  // The pump leaves WM_QUIT in place, so TakeQuit can hand over its exit code.
  PumpUntilIdle();
  EXPECT_TRUE(win32::testing::TakeQuit(&code));
  EXPECT_EQ(code, 5);
  // The earlier TakeQuit removed the quit, and the code pointer may be omitted.
  EXPECT_FALSE(win32::testing::TakeQuit());
}

TEST_F(DriverTest, ResetWindowingDestroysWindowsAndForgetsClassesAndTimers) {
  HWND top = Make();
  HWND child = MakeChild(top);
  HWND foreign = nullptr;
  std::thread([&] { foreign = Make(); }).join();
  EXPECT_FALSE(IsWindow(foreign)) << "a thread's windows end with it";
  SetTimer(top, 1, 100, nullptr);
  PostMessageW(top, WM_USER, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  // Cleared so the sequence shows only the messages from the reset.
  recorder.Clear();
  win32::testing::ResetWindowing();
  // The parent gets WM_DESTROY before its child, and the child's WM_NCDESTROY comes before the
  // parent's.
  EXPECT_EQ(recorder.Sequence({WM_DESTROY, WM_NCDESTROY}),
            (std::vector<std::pair<HWND, UINT>>{{top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY},
                                                {top, WM_NCDESTROY}}));
  // Moving the clock past 100 ms would make the timer due if the reset had left it.
  win32::clock_internal::AdvanceManual(1000);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "no message, no timer is left";
  EXPECT_EQ(Make(), nullptr) << "the class is gone";
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Recorder::Proc;
  wc.lpszClassName = kRecorderClass;
  // RegisterClassW returns a nonzero atom only when the name is free, so success shows the reset
  // forgot the class.
  EXPECT_NE(RegisterClassW(&wc), 0);
}

}  // namespace
}  // namespace win32_test
