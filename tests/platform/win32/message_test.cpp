// Message queues, the message loop and timers behave as on Windows.
#include <atomic>
#include <thread>

#include "win32/clock.h"
#include "window_recorder.h"

namespace win32_test {
namespace {

using win32::testing::AdvanceTime;
using win32::testing::PumpUntil;
using win32::testing::PumpUntilIdle;

using MessageTest = ClockedWindowTest;

TEST_F(MessageTest, PostedMessagesComeOutInOrderAndPeekCanLeaveThem) {
  HWND hwnd = Make();
  for (WPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(PostMessageW(hwnd, WM_USER, i, 0));
  ASSERT_TRUE(PostMessageW(hwnd, WM_APP, 9, 0));
  MSG msg;
  // PM_NOREMOVE shows the oldest message and leaves it in the queue.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  // The WM_APP range takes the fourth message out from behind the three WM_USER messages, which
  // keep their order.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE)) << "a filter skips earlier messages";
  EXPECT_EQ(msg.wParam, 9u);
  for (WPARAM i = 1; i <= 3; ++i) {
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, i);
    DispatchMessageW(&msg);
  }
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // Only the three dispatched messages reach the window procedure.
  EXPECT_EQ(recorder.Params(WM_USER), (std::vector<WPARAM>{1, 2, 3}));
}

TEST_F(MessageTest, MessagesForADestroyedWindowAreLost) {
  HWND hwnd = Make();
  HWND other = Make();
  PostMessageW(hwnd, WM_USER, 1, 0);
  PostMessageW(other, WM_USER, 2, 0);
  // Destroying hwnd drops its queued message 1. Message 2 for other stays, which makes the count
  // of one.
  DestroyWindow(hwnd);
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 3, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Sending to a destroyed window returns 0 and sets the same error as posting.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 4, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(win32::testing::PostedMessageCount(), 1u);
  recorder.Clear();
  PumpUntilIdle();
  EXPECT_EQ(recorder.Params(WM_USER), std::vector<WPARAM>{2}) << "the message queued before destruction is dropped";
}

TEST_F(MessageTest, ThreadMessagesHaveNoWindowAndNeedAQueue) {
  MSG msg;
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 5, 0)) << "null window posts to the calling thread";
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 6, 0));
  for (WPARAM expected : {5, 6}) {
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, expected);
    // A windowless message has no procedure to call, so dispatching it returns 0.
    EXPECT_EQ(DispatchMessageW(&msg), 0);
  }
  BOOL posted = TRUE;
  DWORD id = 0;
  // When join returns, the thread has ended without ever making a queue, so posting to its id
  // fails.
  std::thread([&] { id = GetCurrentThreadId(); }).join();
  posted = PostThreadMessageW(id, WM_USER, 0, 0);
  EXPECT_FALSE(posted) << "a thread without a queue cannot take messages";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageTest, QuitComesAfterPostedMessagesAndBeforeTimers) {
  HWND hwnd = Make();
  SetTimer(hwnd, 1, 100, nullptr);
  // The order is: posted message first, then the quit, and the due timer only after that.
  win32::clock_internal::AdvanceManual(100);  // the timer is due, nobody looked yet
  PostQuitMessage(3);
  PostMessageW(hwnd, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  // GetMessageW returns FALSE for WM_QUIT and puts its exit code in wParam.
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  // The queue keeps working after the quit, and the due timer still comes.
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
}

TEST_F(MessageTest, TheQueueRefusesMessagesBeyondItsLimit) {
  HWND hwnd = Make();
  // 10000 posts fill the queue, and the 10001st is refused.
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageW(hwnd, WM_USER, i, 0));
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  PumpUntilIdle();
  // Draining the queue makes room again.
  EXPECT_TRUE(PostMessageW(hwnd, WM_USER, 0, 0));
}

TEST_F(MessageTest, NestedLoopInsideAHandlerDispatchesAndReturns) {
  HWND hwnd = Make();
  bool modal_done = false;
  std::vector<int> order;
  recorder.On(WM_USER, [&](HWND h, WPARAM w, LPARAM) -> LRESULT {
    order.push_back(static_cast<int>(w));
    if (w != 1) return 0;
    // Handling 1 queues 3 and WM_USER+1 behind the already queued 2. The nested loop then
    // dispatches 2, 3 and WM_USER+1, and checks modal_done before it calls GetMessageW again, so
    // it does not block.
    PostMessageW(h, WM_USER, 3, 0);
    PostMessageW(h, WM_USER + 1, 0, 0);  // ends the modal loop
    MSG msg;
    while (!modal_done && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    order.push_back(-1);
    return 0;
  });
  recorder.On(WM_USER + 1, [&](HWND, WPARAM, LPARAM) {
    modal_done = true;
    return 0;
  });
  PostMessageW(hwnd, WM_USER, 1, 0);
  PostMessageW(hwnd, WM_USER, 2, 0);
  PumpUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, -1}));
}

TEST_F(MessageTest, PostFromAWorkerIsDeliveredOnTheOwningThread) {
  HWND hwnd = Make();
  const UINT registered = RegisterWindowMessageW(L"Worker.Done");
  std::thread worker([&] {
    for (WPARAM i = 0; i < 100; ++i) PostMessageW(hwnd, registered, i, 0);
  });
  MSG msg;
  std::vector<WPARAM> received;
  // Stops at the hundredth message so that GetMessageW does not block after the worker is done.
  // Other messages are dispatched but not counted.
  while (received.size() < 100 && GetMessageW(&msg, nullptr, 0, 0)) {
    DispatchMessageW(&msg);
    if (msg.message == registered) received.push_back(msg.wParam);
  }
  worker.join();
  for (WPARAM i = 0; i < 100; ++i) EXPECT_EQ(received[i], i);
  // Every recorded window call ran on this thread, never on the worker.
  for (const Event& e : recorder.Events()) EXPECT_EQ(e.thread, GetCurrentThreadId());
}

TEST_F(MessageTest, SendFromAnotherThreadRunsOnTheOwningThreadAndWaits) {
  HWND hwnd = Make();
  recorder.On(WM_USER, [](HWND, WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); });
  std::atomic<LRESULT> result{0};
  DWORD worker_id = 0;
  std::thread worker([&] {
    worker_id = GetCurrentThreadId();
    result = SendMessageW(hwnd, WM_USER, 21, 0);
  });
  // The worker's SendMessageW blocks until this thread pumps. Its result, 21 * 2 = 42, is nonzero,
  // so it also serves as the done signal.
  EXPECT_TRUE(PumpUntil([&] { return result.load() != 0; }));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  const std::vector<Event> events = recorder.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(events.back().thread, GetCurrentThreadId());
  EXPECT_NE(worker_id, GetCurrentThreadId());
}

TEST_F(MessageTest, ABlockedGetMessageWakesWhenTheManualClockMakesATimerDue) {
  HWND hwnd = Make();
  SetTimer(hwnd, 7, 1000, nullptr);
  // GetMessageW blocks with nothing queued. Advancing the manual clock from another thread by the
  // full 1000 ms makes timer 7 due and wakes it.
  std::thread mover([] { win32::clock_internal::AdvanceManual(1000); });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  mover.join();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(MessageTest, TimersFireByTheClock) {
  struct Case {
    const char* name;
    UINT period;
    std::function<void(HWND)> during;  // after the first 250 ms
    uint64_t total_ms;
    std::vector<WPARAM> expected;
  };
  // Worked cases: "killed" fires at 100 and 200, then stops at 250. "restarted" fires at 100, 200
  // and 450, because 650 is past the end. "below the minimum" gives 3 in 30 ms, one every 10 ms.
  // "second timer" gives 1 at 100, 200, 300 and 400, and 2 at 350, because 450 is past the end.
  const Case cases[] = {
      {"periodic", 100, nullptr, 500, {1, 1, 1, 1, 1}},
      {"killed", 100, [](HWND h) { EXPECT_TRUE(KillTimer(h, 1)); }, 500, {1, 1}},
      // Restarted at 250 ms with 200 ms: next at 450 ms, not at 300 ms.
      {"restarted", 100, [](HWND h) { SetTimer(h, 1, 200, nullptr); }, 500, {1, 1, 1}},
      {"below the minimum", 1, nullptr, 30, {1, 1, 1}},
      {"second timer", 100, [](HWND h) { SetTimer(h, 2, 100, nullptr); }, 400, {1, 1, 1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = Make();
    recorder.Clear();
    // With a window, SetTimer returns the caller's own id.
    ASSERT_EQ(SetTimer(hwnd, 1, c.period, nullptr), 1u);
    if (c.during) {
      AdvanceTime(250);
      c.during(hwnd);
      AdvanceTime(c.total_ms - 250);
    } else {
      AdvanceTime(c.total_ms);
    }
    EXPECT_EQ(recorder.Params(WM_TIMER), c.expected);
    // The destroyed window's timer stops, so it cannot add WM_TIMER to the next case's count.
    DestroyWindow(hwnd);
  }
}

TEST_F(MessageTest, ALateLookFindsOnePendingTimerMessage) {
  HWND hwnd = Make();
  SetTimer(hwnd, 1, 100, nullptr);
  // Five periods pass without a look. The pump then finds a single WM_TIMER and reschedules from
  // 550, so the next one is due at 650.
  win32::clock_internal::AdvanceManual(550);
  PumpUntilIdle();
  EXPECT_EQ(recorder.Params(WM_TIMER).size(), 1u);
  AdvanceTime(99);
  EXPECT_EQ(recorder.Params(WM_TIMER).size(), 1u) << "the timer runs on from the moment it was found due";
  AdvanceTime(1);
  EXPECT_EQ(recorder.Params(WM_TIMER).size(), 2u);
}

TEST_F(MessageTest, PostedMessagesGoBeforeDueTimers) {
  HWND hwnd = Make();
  SetTimer(hwnd, 1, 100, nullptr);
  win32::clock_internal::AdvanceManual(100);
  PostMessageW(hwnd, WM_USER, 0, 0);
  PumpUntilIdle();
  EXPECT_EQ(recorder.Messages(hwnd, {WM_USER, WM_TIMER}), (std::vector<UINT>{WM_USER, WM_TIMER}));
}

// A global is needed because a timer procedure receives no context argument to record into.
std::vector<std::tuple<HWND, UINT, UINT_PTR, DWORD>> g_timer_calls;

VOID CALLBACK RecordTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD tick) {
  g_timer_calls.emplace_back(hwnd, message, id, tick);
}

TEST_F(MessageTest, TimerProceduresAreCalledInsteadOfTheWindow) {
  g_timer_calls.clear();
  HWND hwnd = Make();
  SetTimer(hwnd, 4, 100, RecordTimer);
  // A null window makes a thread timer. Its returned id, not the 4 passed in, identifies it, both
  // in the callback and for KillTimer.
  const UINT_PTR thread_timer = SetTimer(nullptr, 4, 300, RecordTimer);
  EXPECT_NE(thread_timer, 0u);
  EXPECT_NE(thread_timer, 4u) << "a thread timer gets an id of its own";
  recorder.Clear();
  AdvanceTime(300);
  // With a procedure set, WM_TIMER is not dispatched to the window.
  EXPECT_EQ(recorder.Messages(hwnd, {WM_TIMER}), std::vector<UINT>{});
  // AdvanceTime moved the clock by exactly 300 ms, so the start tick can be computed back from the
  // current tick.
  const DWORD start = GetTickCount() - 300;
  // At 300 ms both timers are due, and the window timer's call comes first.
  const std::vector<std::tuple<HWND, UINT, UINT_PTR, DWORD>> expected = {
      {hwnd, WM_TIMER, 4, start + 100},
      {hwnd, WM_TIMER, 4, start + 200},
      {hwnd, WM_TIMER, 4, start + 300},
      {nullptr, WM_TIMER, thread_timer, start + 300},
  };
  EXPECT_EQ(g_timer_calls, expected);
  EXPECT_TRUE(KillTimer(nullptr, thread_timer));
  // The timer is already gone, so a second kill fails.
  EXPECT_FALSE(KillTimer(nullptr, thread_timer));
}

TEST_F(MessageTest, TimersDieWithTheirWindow) {
  HWND parent = Make();
  HWND child = MakeChild(parent);
  SetTimer(parent, 1, 100, nullptr);
  SetTimer(child, 2, 100, nullptr);
  // Destroying the parent also destroys the child, and both timers go with them.
  DestroyWindow(parent);
  win32::clock_internal::AdvanceManual(1000);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // Setting a timer on the destroyed child fails with the invalid-handle error.
  EXPECT_EQ(SetTimer(child, 2, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(MessageTest, TimersBelongToTheWindowsThread) {
  HWND hwnd = Make();
  // Starts at 1 so that a returned 0 proves the call on the other thread failed.
  UINT_PTR result = 1;
  DWORD error = 0;
  std::thread([&] {
    result = SetTimer(hwnd, 1, 100, nullptr);
    error = GetLastError();
  }).join();
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace win32_test
