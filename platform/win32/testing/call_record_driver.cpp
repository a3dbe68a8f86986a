#include "win32/testing/call_record_driver.h"

#include "win32/src/call_record.h"

namespace win32::testing {

CallRecordScope::CallRecordScope() { internal::SetCallRecording(true); }
CallRecordScope::~CallRecordScope() { internal::SetCallRecording(false); }

std::vector<RecordedCall> CallRecordScope::Calls() const {
  std::vector<RecordedCall> calls;
  for (const internal::RecordedCall& c : internal::RecordedCalls()) {
    calls.push_back(RecordedCall{c.kind == internal::CallKind::kPost ? RecordedCall::kPost : RecordedCall::kSleep,
                                 c.hwnd, c.message, c.wParam, c.lParam, c.ms, c.at_ms});
  }
  return calls;
}

SleepMovesClockScope::SleepMovesClockScope() { internal::SetSleepMovesClock(true); }
SleepMovesClockScope::~SleepMovesClockScope() { internal::SetSleepMovesClock(false); }

}  // namespace win32::testing
