/*
 * Tests the time-text helpers under fixed POSIX time zones. Parsing with a scanf-like pattern
 * gives epoch seconds, and formatting pads only minutes and seconds. A text survives the round
 * trip across daylight saving. Local time and date come from a manual clock.
 */
#include "app/common/TimeText.h"

#include <gtest/gtest.h>

#include "win32/testing/clock_driver.h"
#include "win32/testing/env_driver.h"

namespace {

using win32::testing::TimeZoneScope;

TEST(TimeText, FormatPadsOnlyMinuteAndSecond) {
  TimeZoneScope zone("CST-8");
  struct Case {
    const char* text;
    const char* formatted;
  } cases[] = {
      {"2019-1-1 0:00:05", "2019-1-1 0:00:05"},
      {"2018-07-05 09:05:07", "2018-7-5 9:05:07"},
      {"2024-12-31 23:59:59", "2024-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    // The pattern reads six numbers; for example, "2018-07-05 09:05:07" reads as 2018, 7, 5, 9, 5,
    // 7 and formats back without the zeros before month, day and hour.
    const int64_t time = ParseTimeText(c.text, "%d-%d-%d %d:%d:%d");
    EXPECT_EQ(FormatTimeText(time), c.formatted) << c.text;
  }
  // 2019-01-01 00:00:05 UTC+8.
  EXPECT_EQ(ParseTimeText("2019-1-1 0:00:05", "%d-%d-%d %d:%d:%d"), 1546272005);
}

TEST(TimeText, RoundTripKeepsTheInstantAcrossDaylightSaving) {
  TimeZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
  // Formatting gives local wall time, and parsing must find the same offset back, which is one
  // hour apart in July and January.
  for (int64_t time : {int64_t{1719835200}, int64_t{1704110400}}) {  // July (EDT) and January (EST) 2024
    EXPECT_EQ(ParseTimeText(FormatTimeText(time), "%d-%d-%d %d:%d:%d"), time) << time;
  }
}

TEST(TimeText, MissingFieldsAreZero) {
  TimeZoneScope zone("UTC0");
  // The text fills only the three date fields of the six-number pattern, so the formatted time is
  // midnight.
  EXPECT_EQ(FormatTimeText(ParseTimeText("2020-2-3", "%d-%d-%d %d:%d:%d")), "2020-2-3 0:00:00");
}

TEST(TimeText, LocalTimeAndDateFollowTheClock) {
  TimeZoneScope zone("CST-8");
  win32::testing::ManualClockScope clock;  // 2026-01-05 09:00:00 UTC
  // 09:00 UTC plus the eight hours of CST-8 gives 17:00 on the same day.
  EXPECT_EQ(FormatLocalTime(L"%04d%02d%02d%02d%02d%02d"), L"20260105170000");
  EXPECT_EQ(FormatLocalTime(L"%04d%02d%02d_%02d%02d%02d"), L"20260105_170000");
  EXPECT_EQ(FormatLocalDate(L"%04d-%02d-%02d"), L"2026-01-05");
}

}  // namespace
