#include "call_record.h"

#include <atomic>
#include <mutex>

#include "win32/clock.h"

namespace win32::internal {
namespace {

struct Record {
  std::mutex mutex;
  bool on = false;
  std::vector<RecordedCall> calls;
};

Record& TheRecord() {
  static Record* record = new Record;
  return *record;
}

std::atomic<bool> g_sleep_moves_clock{false};

}  // namespace

void RecordCall(CallKind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD ms) {
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  if (record.on) record.calls.push_back(RecordedCall{kind, hwnd, message, wParam, lParam, ms, ClockNowMs()});
}

void SetCallRecording(bool on) {
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.on = on;
  record.calls.clear();
}

std::vector<RecordedCall> RecordedCalls() {
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  return record.calls;
}

void SetSleepMovesClock(bool on) { g_sleep_moves_clock = on; }
bool SleepMovesClock() { return g_sleep_moves_clock; }

}  // namespace win32::internal
