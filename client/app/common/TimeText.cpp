/*
 * Formats the current local time or date through a caller's printf-style pattern, and converts
 * between year-month-day-hour-minute-second text and seconds since the epoch through sscanf,
 * mktime and localtime_r.
 */
#include "app/common/TimeText.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <vector>

namespace {

template <class... Args>
std::wstring Format(const std::wstring& pattern, Args... args) {
  // Room for the pattern plus 128 characters; when the output needs more, swprintf returns a
  // negative count and the result is empty.
  std::vector<wchar_t> buffer(pattern.size() + 128);
  const int n = std::swprintf(buffer.data(), buffer.size(), pattern.c_str(), args...);
  return n < 0 ? std::wstring() : std::wstring(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::wstring FormatLocalTime(const std::wstring& pattern) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The pattern takes ints in this order: year, month, day, hour, minute, second.
  return Format(pattern, int{now.wYear}, int{now.wMonth}, int{now.wDay}, int{now.wHour}, int{now.wMinute},
                int{now.wSecond});
}

std::wstring FormatLocalDate(const std::wstring& pattern) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return Format(pattern, int{now.wYear}, int{now.wMonth}, int{now.wDay});
}

int64_t ParseTimeText(const std::string& text, const std::string& pattern) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Fields the pattern does not fill stay 0 and mktime normalises them, so month 0 becomes
  // December of the year before; tm_isdst -1 lets mktime decide daylight saving.
  std::sscanf(text.c_str(), pattern.c_str(), &year, &month, &day, &hour, &minute, &second);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

std::string FormatTimeText(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::string();
  char buffer[64];
  // Month, day and hour are unpadded; minute 9 and second 0 read ":09:00".
  std::snprintf(buffer, sizeof buffer, "%d-%d-%d %d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}
