#include "win32/testing/call_record_driver.h"


namespace win32::testing {

CallRecordScope::CallRecordScope() { internal::SetCallRecording(true); }
CallRecordScope::~CallRecordScope() { internal::SetCallRecording(false); }

std::vector<RecordedCall> CallRecordScope::Calls() const { return internal::RecordedCalls(); }

SleepMovesClockScope::SleepMovesClockScope() { internal::SetSleepMovesClock(true); }
SleepMovesClockScope::~SleepMovesClockScope() { internal::SetSleepMovesClock(false); }

}  // namespace win32::testing
