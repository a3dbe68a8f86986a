// Test driver: the record of posted messages and sleeps, and sleeps that
// move the manual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "win32/src/call_record.h"

namespace win32::testing {

// kind is CallKind::kPost (hwnd, message, wParam, lParam) or CallKind::kSleep
// (ms); at_ms is the clock when the call began.
using internal::CallKind;
using internal::RecordedCall;

// Records every PostMessageW (to a window) and Sleep of every thread while it lives.
class CallRecordScope {
 public:
  CallRecordScope();
  ~CallRecordScope();
  CallRecordScope(const CallRecordScope&) = delete;
  CallRecordScope& operator=(const CallRecordScope&) = delete;

  std::vector<RecordedCall> Calls() const;
};

// While it lives, Sleep of every thread calls the hook with its time instead
// of sleeping.
class SleepHookScope {
 public:
  explicit SleepHookScope(std::function<void(DWORD)> hook);
  ~SleepHookScope();
  SleepHookScope(const SleepHookScope&) = delete;
  SleepHookScope& operator=(const SleepHookScope&) = delete;
};

// While it lives, Sleep moves the manual clock forward by its time at once,
// as if the time had passed, instead of waiting for the driver. With `first`,
// each Sleep calls it with its time before the clock moves, so that a test can
// let the sleeping code go on only once something it waits for has happened.
class SleepMovesClockScope : public SleepHookScope {
 public:
  explicit SleepMovesClockScope(std::function<void(DWORD)> first = nullptr);
};

}  // namespace win32::testing
