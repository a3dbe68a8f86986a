// Test driver: the calling thread's message queue, timers and the windows
// that tests leave behind. Timers only fire when the manual clock moves
// (win32/testing/clock_driver.h) and the queue is looked at.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "win32/base.h"

namespace win32::testing {

// Moves the manual clock forward by `ms`. Timers that fall due on the way fire
// in due order, each with the clock set to its due time; the calling thread's
// queue is pumped until idle after each step and at the end.
void AdvanceTime(uint64_t ms);

// Dispatches every message queued for the calling thread, including those
// posted meanwhile and due timers; returns whether it dispatched any. Never
// blocks. A WM_QUIT found on the way is kept for TakeQuit.
bool PumpUntilIdle();

// Pumps the calling thread's queue, blocking for messages from other
// threads, until done() holds (checked after every dispatched message) or the
// real-time deadline passes; returns done().
bool PumpUntil(const std::function<bool()>& done, uint64_t real_timeout_ms = 10000);

// For fixtures: destroys the calling thread's windows (their procedures see
// WM_DESTROY and WM_NCDESTROY), removes the windows of other threads without
// messages, drops pending messages and timers and unregisters every class.
void ResetWindowing();

// Whether the pumps above have taken a WM_QUIT since the last call; its exit
// code goes to *exit_code.
bool TakeQuit(int* exit_code = nullptr);

// Windows that got DefWindowProcW's WM_CANCELMODE handling, in order.
std::vector<HWND> CancelModeLog();

// Messages posted to the calling thread and not yet taken.
size_t PostedMessageCount();

// Threads blocked in a wait of the stand-in (GetMessageW, SendMessageW to
// another thread, WaitForSingleObject, Sleep, a suspended thread's start).
int BlockedThreadCount();

// Waits (on the real clock, at most `real_timeout_ms`) until the start routine
// of every thread made by CreateThread or _beginthreadex has returned, so that
// a test ends only after a detached worker is through; returns whether it has.
bool WaitForStartedThreads(uint64_t real_timeout_ms = 10000);

}  // namespace win32::testing
