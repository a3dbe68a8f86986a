#include "base/common/TimeText.h"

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
    const int64_t time = ParseTimeText(c.text, "%d-%d-%d %d:%d:%d");
    EXPECT_EQ(FormatTimeText(time), c.formatted) << c.text;
  }
  // 2019-01-01 00:00:05 UTC+8.
  EXPECT_EQ(ParseTimeText("2019-1-1 0:00:05", "%d-%d-%d %d:%d:%d"), 1546272005);
}

TEST(TimeText, RoundTripKeepsTheInstantAcrossDaylightSaving) {
  TimeZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
  for (int64_t time : {int64_t{1719835200}, int64_t{1704110400}}) {  // July (EDT) and January (EST) 2024
    EXPECT_EQ(ParseTimeText(FormatTimeText(time), "%d-%d-%d %d:%d:%d"), time) << time;
  }
}

// In the hour a clock repeats, the earlier instant; in the hour it skips, the
// time read with the offset before the change. Earlier calls in other seasons
// must not sway the answer.
TEST(TimeText, DaylightSavingChangesGiveOneInstant) {
  const struct {
    const char* zone;
    const char* text;
    int64_t instant;
  } cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", "2018-11-4 1:30:00", 1541309400},   // 01:30 EDT
      {"EST5EDT,M3.2.0,M11.1.0", "2018-11-4 0:59:59", 1541307599},   // before the change
      {"EST5EDT,M3.2.0,M11.1.0", "2018-11-4 2:00:00", 1541314800},   // EST after it
      {"EST5EDT,M3.2.0,M11.1.0", "2018-3-11 2:30:00", 1520753400},   // skipped: read as EST, 03:30 EDT
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2019-4-7 2:30:00", 1554564600},  // 02:30 AEDT
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2019-10-6 2:30:00", 1570293000},  // skipped: read as AEST, 03:30 AEDT
      {"EST5EDT,M3.2.0,M11.1.0", "2019-1-32 12:00:00", 1549040400},  // February 1st, EST
  };
  const char* sway[] = {"2018-7-1 12:00:00", "2018-12-1 12:00:00", "2019-1-1 0:00:00", "2018-11-4 1:30:00"};
  for (const auto& c : cases) {
    TimeZoneScope zone(c.zone);
    for (const char* before : sway) {
      ParseTimeText(before, "%d-%d-%d %d:%d:%d");
      EXPECT_EQ(ParseTimeText(c.text, "%d-%d-%d %d:%d:%d"), c.instant) << c.zone << " " << c.text << " after " << before;
    }
  }
}

TEST(TimeText, MissingFieldsAreZero) {
  TimeZoneScope zone("UTC0");
  EXPECT_EQ(FormatTimeText(ParseTimeText("2020-2-3", "%d-%d-%d %d:%d:%d")), "2020-2-3 0:00:00");
}

TEST(TimeText, LocalTimeAndDateFollowTheClock) {
  TimeZoneScope zone("CST-8");
  win32::testing::ManualClockScope clock;  // 2026-01-05 09:00:00 UTC
  EXPECT_EQ(FormatLocalTime(L"%04d%02d%02d%02d%02d%02d"), L"20260105170000");
  EXPECT_EQ(FormatLocalTime(L"%04d%02d%02d_%02d%02d%02d"), L"20260105_170000");
  EXPECT_EQ(FormatLocalDate(L"%04d-%02d-%02d"), L"2026-01-05");
}

TEST(TimeText, CurrentUnixTimeFollowsTheClock) {
  {
    win32::testing::ManualClockScope clock;
    EXPECT_EQ(CurrentUnixTime(), 1767603600);  // 2026-01-05 09:00:00 UTC
  }
  // Before 1970 the seconds round down.
  win32::testing::ManualClockScope before(116444736000000000ULL - 5000000);
  EXPECT_EQ(CurrentUnixTime(), -1);
}

}  // namespace
