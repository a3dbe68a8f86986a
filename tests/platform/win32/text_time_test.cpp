#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win32/testing/clock_driver.h"
#include "win32/testing/env_driver.h"

namespace {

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
  for (UINT code_page : {CP_UTF8, CP_ACP}) {
    for (const auto& c : cases) {
      EXPECT_EQ(ToWide(code_page, c.narrow), c.wide);
      const int size = WideCharToMultiByte(code_page, 0, c.wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
      ASSERT_EQ(size, static_cast<int>(c.narrow.size() + 1));  // -1 counts the terminator
      std::string out(static_cast<size_t>(size), '\0');
      WideCharToMultiByte(code_page, 0, c.wide.c_str(), -1, out.data(), size, nullptr, nullptr);
      EXPECT_EQ(out.c_str(), c.narrow);
    }
  }
}

TEST(CodePages, InvalidInputIsReplacedOrRefused) {
  EXPECT_EQ(ToWide(CP_UTF8, "a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(ToWide(CP_UTF8, "\xE4\xBD"), L"\uFFFD");  // truncated sequence
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, SmallBufferAndBadArgumentsFail) {
  wchar_t small[2];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(936, 0, "abc", 3, small, 2), 0);  // other code pages are not there
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  BOOL used = FALSE;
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
  EXPECT_LT(lstrcmpiW(nullptr, L""), 0);
  EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
}

TEST(LocalTime, ClockTimesReadTheManualClock) {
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

TEST(FileTimes, CompareOrdersByBothHalves) {
  const FILETIME a{0xFFFFFFFF, 1}, b{0, 2};
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

}  // namespace
