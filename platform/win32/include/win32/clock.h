// The one time source of the stand-in: the real clocks while the program runs,
// a manual clock that only tests move (through the driver). Timers, GetTickCount,
// local time and file times all read it.
#pragma once

#include <cstdint>
#include <functional>

namespace win32 {

// Monotonic milliseconds since an arbitrary start.
uint64_t ClockNowMs();

// Wall time as FILETIME units: 100 ns since 1601-01-01 UTC.
uint64_t ClockWallFileTime();

bool ClockIsManual();

namespace clock_internal {
// Switches to a manual clock starting at the given values; the wall clock
// moves together with the monotonic one.
void UseManual(uint64_t now_ms, uint64_t wall_filetime);
void UseReal();
// Moves the manual clock forward (no effect on the real clock).
void AdvanceManual(uint64_t ms);
// Called after every manual change, so that blocked waits re-check their deadlines.
// The stand-in's waits hold this one slot (set on first use of their lock).
void SetChangeListener(std::function<void()> listener);
}  // namespace clock_internal

}  // namespace win32
