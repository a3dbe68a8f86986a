// Test driver: the manual clock.
#pragma once

#include <cstdint>

namespace win32::testing {

// 2026-01-05 09:00:00 UTC, a Monday, as FILETIME units.
constexpr uint64_t kDefaultManualWallFileTime = 134120772000000000ULL;

// Freezes time: from now on only the driver moves the clock.
void UseManualClock(uint64_t wall_filetime = kDefaultManualWallFileTime);
// Back to the real clocks.
void UseRealClock();

// RAII form for a test fixture.
class ManualClockScope {
 public:
  explicit ManualClockScope(uint64_t wall_filetime = kDefaultManualWallFileTime) { UseManualClock(wall_filetime); }
  ~ManualClockScope() { UseRealClock(); }
  ManualClockScope(const ManualClockScope&) = delete;
  ManualClockScope& operator=(const ManualClockScope&) = delete;
};

}  // namespace win32::testing
