// One lock guards every shared structure of the stand-in (windows, queues,
// timers, kernel objects); blocked calls wait on one condition, woken by any
// change of that state and by every move of the manual clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace win32::internal {

using StateLock = std::unique_lock<std::mutex>;

std::mutex& StateMutex();

// Wakes every blocked wait; the caller holds the lock.
void WakeWaiters();
// Threads blocked in one of the waits below; the caller holds the lock.
int BlockedCountLocked();

// Threads started by CreateThread or _beginthreadex whose start routine has
// not returned yet; the caller holds the lock.
int RunningThreadCountLocked();

// Block until woken (spurious wake-ups happen; callers re-check).
void WaitForChange(StateLock& lock);
// ... or until the one clock reaches `deadline_ms` (with the manual clock
// only a move of the clock ends the wait).
void WaitForChangeUntilClock(StateLock& lock, uint64_t deadline_ms);
// ... or until a real-time point.
void WaitForChangeUntil(StateLock& lock, std::chrono::steady_clock::time_point deadline);

}  // namespace win32::internal
