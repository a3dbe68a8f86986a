/*
 * Drives the calling thread's message queue against the windowing state. PumpOne takes one message
 * at a time and keeps a WM_QUIT in a thread-local slot instead of dispatching it; the pumps are
 * built on it. AdvanceTime moves the manual clock in jumps to each due timer so that each timer
 * fires at its own time. ResetWindowing destroys this thread's top-level windows one at a time
 * before discarding the rest of the state.
 */
#include "win32/testing/message_driver.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "win32/src/window_registry.h"
#include "win32/clock.h"
#include "win32/src/windowing.h"

namespace win32::testing {
namespace {

// One slot per thread, so TakeQuit sees only quits taken on its own thread; a later WM_QUIT
// overwrites an unread one.
thread_local std::optional<int> t_quit;

// Takes and dispatches one message; false when the queue has none.
bool PumpOne() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    t_quit = static_cast<int>(msg.wParam);
  } else {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace

void AdvanceTime(uint64_t ms) {
  // Aborts the test outright, because with a real clock the jumps below would be meaningless.
  if (!ClockIsManual()) {
    std::fputs("AdvanceTime needs the manual clock (win32::testing::ManualClockScope)\n", stderr);
    std::abort();
  }
  // The end point is fixed before any pumping, so a handler that moves the clock does not move the
  // target.
  const uint64_t target = ClockNowMs() + ms;
  PumpUntilIdle();
  // Each due time gets its own jump and pump. For example, at 1000 with ms 1000 and timers due at
  // 1300 and 1700, the clock stops at 1300, then 1700, then reaches 2000 below.
  while (std::optional<uint64_t> due = internal::NextTimerDue(ClockNowMs(), target)) {
    clock_internal::AdvanceManual(*due - ClockNowMs());
    PumpUntilIdle();
  }
  // This last step is 0 when the final timer was due exactly at the target.
  clock_internal::AdvanceManual(target - ClockNowMs());
  PumpUntilIdle();
}

bool PumpUntilIdle() {
  bool dispatched = false;
  while (PumpOne()) dispatched = true;
  return dispatched;
}

bool PumpUntil(const std::function<bool()>& done, uint64_t real_timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_timeout_ms);
  while (!done()) {
    // After a dispatch, done is checked again at once; only an empty queue checks the deadline and
    // blocks.
    if (PumpOne()) continue;
    if (std::chrono::steady_clock::now() >= deadline) break;
    internal::WaitForMessage(deadline);
  }
  // Checked once more so that a condition met right at the deadline still counts.
  return done();
}

void ResetWindowing() {
  // Only this thread's own windows: other programs' are never looked at.
  const DWORD thread = GetCurrentThreadId();
  // Rescans from the start after each destroy, since destroying one window can take others with it
  // and changes top_level.
  for (;;) {
    HWND own = nullptr;
    {
      // The lock is scoped so it is released before DestroyWindow, whose window procedures run.
      std::lock_guard<std::mutex> lock(internal::StateMutex());
      for (HWND hwnd : internal::State().top_level) {
        const internal::Window* w = internal::LookupLocked(hwnd);
        if (w && w->queue->thread_id == thread) {
          own = hwnd;
          break;
        }
      }
    }
    if (!own) break;
    DestroyWindow(own);
    if (IsWindow(own)) break;  // called from inside its own destruction
  }
  internal::DiscardWindowing();
  internal::PublishTopLevelWindows();
  // A quit posted while the windows were destroyed is dropped too.
  t_quit.reset();
}

bool TakeQuit(int* exit_code) {
  if (!t_quit) return false;
  // A null exit_code still takes and clears the quit.
  if (exit_code) *exit_code = *t_quit;
  t_quit.reset();
  return true;
}

std::vector<HWND> CancelModeLog() {
  std::lock_guard<std::mutex> lock(internal::StateMutex());
  return internal::State().cancel_mode_log;
}

size_t PostedMessageCount() {
  std::lock_guard<std::mutex> lock(internal::StateMutex());
  internal::Queue* queue = internal::CurrentQueueIfAnyLocked();
  return queue ? queue->posted.size() : 0;
}

int BlockedThreadCount() {
  std::lock_guard<std::mutex> lock(internal::StateMutex());
  return internal::BlockedCountLocked();
}

bool WaitForStartedThreads(uint64_t real_timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_timeout_ms);
  internal::StateLock lock(internal::StateMutex());
  // Sleeps until the state changes or the deadline passes, then re-checks; the result is read
  // under the same lock.
  while (internal::RunningThreadCountLocked() > 0 && std::chrono::steady_clock::now() < deadline) {
    internal::WaitForChangeUntil(lock, deadline);
  }
  return internal::RunningThreadCountLocked() == 0;
}

}  // namespace win32::testing
