#include "win32/clock.h"

#include <gtest/gtest.h>

#include "win32/testing/clock_driver.h"

namespace {

TEST(Clock, ManualClockStandsStillUntilAdvanced) {
  win32::testing::ManualClockScope manual;
  const uint64_t ms = win32::ClockNowMs();
  const uint64_t wall = win32::ClockWallFileTime();
  EXPECT_EQ(wall, win32::testing::kDefaultManualWallFileTime);
  EXPECT_EQ(win32::ClockNowMs(), ms);
  win32::clock_internal::AdvanceManual(1500);
  EXPECT_EQ(win32::ClockNowMs(), ms + 1500);
  EXPECT_EQ(win32::ClockWallFileTime(), wall + 1500 * 10000ULL);
}

TEST(Clock, RealClockMovesForward) {
  ASSERT_FALSE(win32::ClockIsManual());
  const uint64_t wall = win32::ClockWallFileTime();
  // Later than 2020-01-01 in FILETIME units.
  EXPECT_GT(wall, 132223104000000000ULL);
  EXPECT_LE(win32::ClockNowMs(), win32::ClockNowMs());
}

}  // namespace
