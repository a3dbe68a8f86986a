/*
 * Tests the Win32 code page conversions, a set of C runtime routines (number parsing, case-blind
 * compares, UTC and local calendar conversion, locales), the manual clock seen through the system
 * time calls, and CompareFileTime. Time zone and clock scopes from the testing drivers fix the
 * zone and the wall time for one test and restore them afterwards. The results expected here, such
 * as UTF-32 wide text, CP_ACP behaving as UTF-8, and a time range that starts at 1970, describe
 * the behaviour of this platform layer.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <locale.h>
#include <time.h>
#include <wctype.h>

#include <string>

#include "win32/testing/clock_driver.h"
#include "win32/testing/env_driver.h"

namespace {

// The first call only measures the output size, and the second fills the buffer. When the size is
// 0, because of failure or empty input, the fill call is skipped and an empty string is returned.
std::wstring ToWide(UINT code_page, const std::string& text, DWORD flags = 0) {
  const int size = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  if (size > 0) MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

TEST(CodePages, Utf8AndAnsiConvertBothWays) {
  struct Case {
    std::string narrow;
    std::wstring wide;
  } cases[] = {
      {"abc", L"abc"},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", L"\u4F60\u597D"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},  // one unit: wide text is UTF-32 here
  };
  // Both code pages must give identical results, so CP_ACP behaves as UTF-8 here.
  for (UINT code_page : {CP_UTF8, CP_ACP}) {
    for (const auto& c : cases) {
      EXPECT_EQ(ToWide(code_page, c.narrow), c.wide);
      const int size = WideCharToMultiByte(code_page, 0, c.wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
      // The terminator is copied too, and comparing out.c_str() drops it together with anything
      // after it.
      ASSERT_EQ(size, static_cast<int>(c.narrow.size() + 1));  // -1 counts the terminator
      std::string out(static_cast<size_t>(size), '\0');
      WideCharToMultiByte(code_page, 0, c.wide.c_str(), -1, out.data(), size, nullptr, nullptr);
      EXPECT_EQ(out.c_str(), c.narrow);
    }
  }
}

TEST(CodePages, InvalidInputIsReplacedOrRefused) {
  // Without MB_ERR_INVALID_CHARS, each bad or incomplete sequence becomes one U+FFFD. With the
  // flag, the call returns 0 and sets ERROR_NO_UNICODE_TRANSLATION.
  EXPECT_EQ(ToWide(CP_UTF8, "a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(ToWide(CP_UTF8, "\xE4\xBD"), L"\uFFFD");  // truncated sequence
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, SmallBufferAndBadArgumentsFail) {
  wchar_t small[2];
  // "abc" needs three wide characters but only two slots are given, so the call fails instead of
  // truncating.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(936, 0, "abc", 3, small, 2), 0);  // other code pages are not there
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  BOOL used = FALSE;
  // For CP_UTF8, both the default character and the used flag must be null, so passing them makes
  // the call fail.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, "?", &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CRuntime, WtoiReadsTheLeadingNumber) {
  struct Case {
    const wchar_t* text;
    int value;
  } cases[] = {{L"12", 12}, {L" -1", -1}, {L"7x", 7}, {L"x", 0}, {L"", 0}, {L"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(_wtoi(c.text), c.value) << c.text;
  EXPECT_EQ(_wcsicmp(L"CloseExit", L"closeexit"), 0);
  EXPECT_LT(_wcsicmp(L"a", L"B"), 0);
}

TEST(CRuntime, LstrcmpiWIgnoresTheCaseOfEveryLetter) {
  EXPECT_EQ(lstrcmpiW(L"CLIENT", L"client"), 0);
  EXPECT_EQ(lstrcmpiW(L"ÄRGER", L"ärger"), 0) << "not only ASCII";
  EXPECT_LT(lstrcmpiW(L"Client", L"ZELClient"), 0);
  EXPECT_GT(lstrcmpiW(L"Client2", L"client"), 0);
  // A null string sorts before an empty one, and two nulls compare equal.
  EXPECT_LT(lstrcmpiW(nullptr, L""), 0);
  EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
}

TEST(LocalTime, ClockTimesReadTheManualClock) {
  // A POSIX TZ string gives the offset west of UTC, so "-8" means eight hours ahead: 09:00 UTC
  // becomes 17:00 local on the same day.
  win32::testing::TimeZoneScope zone("CST-8");
  win32::testing::ManualClockScope clock;  // 2026-01-05 09:00:00 UTC, a Monday
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  EXPECT_EQ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime,
            win32::testing::kDefaultManualWallFileTime);
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_EQ(utc.wHour, 9);
  EXPECT_EQ(local.wHour, 17);  // UTC+8
  EXPECT_EQ(local.wDayOfWeek, 1);
  EXPECT_EQ(local.wYear, 2026);
  EXPECT_EQ(local.wMonth, 1);
  EXPECT_EQ(local.wDay, 5);
}

// 1548979200 minus 31 × 86400 gives 1546300800, which is 12 hours before the noon value used in
// the next test. So day 32 lands on the first of the following month. Out-of-range rows return -1
// but still have their fields normalised.
TEST(CRuntime, MkgmtimeNormalisesAUtcCalendarTimeWithinTheRuntimesRange) {
  struct Case {
    const char* name;
    int year, month, day, hour;
    time_t seconds;  // -1: out of range
    int normalised_month, normalised_day;
  } cases[] = {
      {"the epoch", 1970, 1, 1, 0, 0, 1, 1},
      {"day 32 is the next month's first", 2019, 1, 32, 0, 1548979200, 2, 1},
      {"the last second it takes", 3000, 12, 31, 23, 32535212400, 12, 31},
      {"before 1970", 1969, 12, 31, 23, -1, 12, 31},
      {"after 3000", 3001, 1, 1, 0, -1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct tm t = {};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    EXPECT_EQ(_mkgmtime(&t), c.seconds);
    EXPECT_EQ(t.tm_mon, c.normalised_month - 1);
    EXPECT_EQ(t.tm_mday, c.normalised_day);
  }
}

TEST(CRuntime, GmtimeAndLocaltimeTakeTheResultFirstAndRefuseNegativeTimes) {
  win32::testing::TimeZoneScope zone("CST-8");
  const time_t noon = 1546344000;  // 2019-01-01 12:00:00 UTC
  struct tm utc = {}, local = {};
  // 12:00 UTC plus eight hours is 20:00 local on the same day.
  EXPECT_EQ(gmtime_s(&utc, &noon), 0);
  EXPECT_EQ(localtime_s(&local, &noon), 0);
  EXPECT_EQ(utc.tm_hour, 12);
  EXPECT_EQ(local.tm_hour, 20);
  EXPECT_EQ(local.tm_mday, 1);

  // One past _MAX__TIME64_T is the first value above the range. For both bad values and for a null
  // source, the output fields are set to -1 and EINVAL is returned.
  const time_t before_1970 = -1, past_the_range = _MAX__TIME64_T + 1;
  for (const time_t* bad : {&before_1970, &past_the_range, static_cast<const time_t*>(nullptr)}) {
    struct tm out = utc;
    EXPECT_EQ(gmtime_s(&out, bad), EINVAL);
    EXPECT_EQ(out.tm_year, -1);
    EXPECT_EQ(out.tm_mday, -1);
    out = utc;
    EXPECT_EQ(localtime_s(&out, bad), EINVAL);
    EXPECT_EQ(out.tm_hour, -1);
  }
  EXPECT_EQ(gmtime_s(nullptr, &noon), EINVAL);
}

// Only UTF-8 and "C" locales can be created. An unknown language or any other code page gives a
// null locale.
TEST(CRuntime, CreatedLocalesClassifyWideSpace) {
  _locale_t utf8 = _create_locale(LC_CTYPE, ".UTF-8");
  ASSERT_NE(utf8, nullptr);
  EXPECT_NE(_iswspace_l(L'\u3000', utf8), 0) << "ideographic space";
  EXPECT_NE(_iswspace_l(L'\t', utf8), 0);
  EXPECT_EQ(_iswspace_l(L'a', utf8), 0);
  _free_locale(utf8);
  EXPECT_EQ(_create_locale(LC_CTYPE, "xx-YY.UTF-8"), nullptr) << "no such language";
  EXPECT_EQ(_create_locale(LC_CTYPE, ".1252"), nullptr) << "code pages other than UTF-8 are not modelled";
  _locale_t c = _create_locale(LC_ALL, "C");
  EXPECT_NE(c, nullptr);
  _free_locale(c);
}

TEST(FileTimes, CompareOrdersByBothHalves) {
  // FILETIME is {low, high}. a has a high half of 1 and b a high half of 2, so a comes first even
  // though its low half is larger.
  const FILETIME a{0xFFFFFFFF, 1}, b{0, 2};
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

}  // namespace
