/*
 * Tests the clock: under ManualClockScope both clocks stand still until AdvanceManual moves them
 * by the same span, while the real clock only moves forward. SleepMovesClockScope makes Sleep
 * return at once and advance the manual clock by the time asked, calling its hook first on the
 * sleeping thread. CallRecordScope records each sleep and post in order, stamped with the clock at
 * the call.
 */
#include "win32/clock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <utility>
#include <vector>

#include "win32/testing/call_record_driver.h"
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
  // FILETIME counts 100 ns units, 10000 per millisecond, so 1500 ms moves it by 15,000,000.
  EXPECT_EQ(win32::ClockWallFileTime(), wall + 1500 * 10000ULL);
}

TEST(Clock, RealClockMovesForward) {
  ASSERT_FALSE(win32::ClockIsManual());
  const uint64_t wall = win32::ClockWallFileTime();
  // Later than 2020-01-01 in FILETIME units.
  EXPECT_GT(wall, 132223104000000000ULL);
  // Two reads in a row must never go backwards.
  EXPECT_LE(win32::ClockNowMs(), win32::ClockNowMs());
}

TEST(Clock, RecordedSleepsCanMoveTheManualClockAndPostsAreRecordedInOrder) {
  win32::testing::ManualClockScope manual;
  win32::testing::CallRecordScope record;
  const uint64_t start = win32::ClockNowMs();
  {
    win32::testing::SleepMovesClockScope moves;
    Sleep(1000);  // returns at once
  }
  EXPECT_EQ(win32::ClockNowMs(), start + 1000);
  PostMessageW(reinterpret_cast<HWND>(uintptr_t{8}), 1999, 1, 2);  // no such window: still recorded
  const auto calls = record.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, win32::testing::CallKind::kSleep);
  EXPECT_EQ(calls[0].ms, 1000u);
  // The sleep is stamped with the clock at its start; the post comes after the sleep moved the
  // clock, so it is stamped start + 1000.
  EXPECT_EQ(calls[0].at_ms, start);
  EXPECT_EQ(calls[1].kind, win32::testing::CallKind::kPost);
  EXPECT_EQ(calls[1].message, 1999u);
  EXPECT_EQ(calls[1].wParam, 1u);
  EXPECT_EQ(calls[1].lParam, 2);
  EXPECT_EQ(calls[1].at_ms, start + 1000);
}

TEST(Clock, ASleepThatMovesTheClockFirstCallsItsHookOnTheSleepingThread) {
  win32::testing::ManualClockScope manual;
  const uint64_t start = win32::ClockNowMs();
  std::vector<std::pair<DWORD, uint64_t>> seen;  // the time asked for, the clock when called
  std::thread::id hook_thread;
  {
    win32::testing::SleepMovesClockScope moves([&](DWORD ms) {
      seen.emplace_back(ms, win32::ClockNowMs());
      hook_thread = std::this_thread::get_id();
    });
    // The sleep runs on another thread, which lets the test show that the hook runs on the
    // sleeping thread, not on the test's thread.
    std::thread([] { Sleep(1000); }).join();
  }
  EXPECT_NE(hook_thread, std::this_thread::get_id());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, 1000u);
  EXPECT_EQ(seen[0].second, start) << "the clock moves after the hook";
  EXPECT_EQ(win32::ClockNowMs(), start + 1000);
}

}  // namespace
