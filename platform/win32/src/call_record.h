// The record of posted messages and sleeps that the driver can switch on, in
// call order with the clock time of each call.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "win32/base.h"

namespace win32::internal {

enum class CallKind { kPost, kSleep };

struct RecordedCall {
  CallKind kind;
  HWND hwnd;  // kPost
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD ms;        // kSleep
  uint64_t at_ms;  // the clock when the call began
};

void RecordCall(CallKind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD ms);
void SetCallRecording(bool on);
std::vector<RecordedCall> RecordedCalls();

// While set, Sleep calls the hook with its time instead of sleeping.
void SetSleepHook(std::function<void(DWORD)> hook);
// True when a hook took the sleep.
bool SleepThroughHook(DWORD ms);

}  // namespace win32::internal
