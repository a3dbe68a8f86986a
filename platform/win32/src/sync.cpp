/*
 * Holds the one state lock and the single condition that all blocked calls wait on. Every wait
 * goes through CountedWait, which counts the thread as blocked while it waits, and WakeWaiters
 * notifies all of them. The first call to StateMutex also hooks clock changes, so each move of the
 * clock wakes the waiters.
 */
#include "sync.h"

#include <condition_variable>

#include "win32/clock.h"

namespace win32::internal {
namespace {

struct Waits {
  std::condition_variable changed;
  // This is the number of threads inside CountedWait. It only changes while the state lock is
  // held.
  int waiting = 0;
};

Waits& TheWaits() {
  static Waits* waits = new Waits;  // never destroyed: detached threads may outlive main
  return *waits;
}

template <typename Wait>
void CountedWait(Wait wait) {
  Waits& waits = TheWaits();
  // The count is raised before the wait releases the lock, so BlockedCountLocked already sees this
  // thread as blocked.
  ++waits.waiting;
  wait(waits.changed);
  --waits.waiting;
}

}  // namespace

std::mutex& StateMutex() {
  // Made before anything can wait, so that no move of the clock goes unseen.
  static std::mutex* mutex = [] {
    // The listener takes the state lock itself, so the clock must not call it while the caller
    // already holds that lock.
    clock_internal::SetChangeListener([] {
      std::lock_guard<std::mutex> lock(StateMutex());
      WakeWaiters();
    });
    return new std::mutex;
  }();
  return *mutex;
}

void WakeWaiters() {
  Waits& waits = TheWaits();
  // When nobody is counted as waiting, the notify is skipped.
  if (waits.waiting > 0) waits.changed.notify_all();
}

int BlockedCountLocked() { return TheWaits().waiting; }

void WaitForChange(StateLock& lock) {
  CountedWait([&](std::condition_variable& cv) { cv.wait(lock); });
}

void WaitForChangeUntilClock(StateLock& lock, uint64_t deadline_ms) {
  // With the manual clock only a move of the clock can reach the deadline, and those moves wake
  // waiters through the listener, so the wait has no time limit.
  if (ClockIsManual()) return WaitForChange(lock);
  const uint64_t now = ClockNowMs();
  if (now >= deadline_ms) return;
  // The remaining clock time becomes a steady-clock point. For example, now 1000 and deadline 1250
  // give a wait of at most 250 ms.
  WaitForChangeUntil(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms - now));
}

void WaitForChangeUntil(StateLock& lock, std::chrono::steady_clock::time_point deadline) {
  CountedWait([&](std::condition_variable& cv) { cv.wait_until(lock, deadline); });
}

}  // namespace win32::internal
