/*
 * Scopes that switch call recording or the sleep hook on for their lifetime and back off when
 * destroyed.
 */
#include "win32/testing/call_record_driver.h"

#include "win32/clock.h"

namespace win32::testing {

CallRecordScope::CallRecordScope() { internal::SetCallRecording(true); }
CallRecordScope::~CallRecordScope() { internal::SetCallRecording(false); }

std::vector<RecordedCall> CallRecordScope::Calls() const { return internal::RecordedCalls(); }

SleepHookScope::SleepHookScope(std::function<void(DWORD)> hook) { internal::SetSleepHook(std::move(hook)); }
SleepHookScope::~SleepHookScope() { internal::SetSleepHook(nullptr); }

SleepMovesClockScope::SleepMovesClockScope(std::function<void(DWORD)> first)
    : SleepHookScope([first = std::move(first)](DWORD ms) {
        if (first) first(ms);
        clock_internal::AdvanceManual(ms);
      }) {}

}  // namespace win32::testing
