/*
 * Keeps a record of posted messages and sleeps that can be switched on and off, plus a replaceable
 * sleep hook, each behind its own mutex in an object that is never freed. RecordCall first reads
 * the atomic flag without locking, then reads it again under the lock, so a call racing
 * SetCallRecording(false) does not append after the clear. Switching either way empties the
 * record, and RecordedCalls returns a copy. SleepThroughHook copies the hook out under the lock
 * before calling it, so the hook can itself call SetSleepHook.
 */
#include "call_record.h"

#include <atomic>
#include <mutex>

#include "win32/clock.h"

namespace win32::internal {
namespace {

struct Record {
  std::mutex mutex;
  // Read without the lock first, so that calls cost nothing while it is off.
  std::atomic<bool> on{false};
  std::vector<RecordedCall> calls;
};

Record& TheRecord() {
  static Record* record = new Record;
  return *record;
}

struct SleepHook {
  std::mutex mutex;
  std::function<void(DWORD)> hook;
};

SleepHook& TheSleepHook() {
  static SleepHook* hook = new SleepHook;
  return *hook;
}

}  // namespace

void RecordCall(CallKind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD ms) {
  Record& record = TheRecord();
  if (!record.on.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(record.mutex);
  if (record.on.load(std::memory_order_relaxed))
    record.calls.push_back(RecordedCall{kind, hwnd, message, wParam, lParam, ms, ClockNowMs()});
}

void SetCallRecording(bool on) {
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.on.store(on, std::memory_order_release);
  record.calls.clear();
}

std::vector<RecordedCall> RecordedCalls() {
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  return record.calls;
}

void SetSleepHook(std::function<void(DWORD)> hook) {
  SleepHook& h = TheSleepHook();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.hook = std::move(hook);
}

bool SleepThroughHook(DWORD ms) {
  std::function<void(DWORD)> hook;
  {
    SleepHook& h = TheSleepHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    hook = h.hook;
  }
  if (!hook) return false;
  hook(ms);
  return true;
}

}  // namespace win32::internal
