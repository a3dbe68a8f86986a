/*
 * Builds local-time texts by printf-style formatting, reads the clock as Unix seconds, and
 * converts between Unix seconds and wall-clock texts. ParseTimeText resolves daylight-saving
 * ambiguity without relying on earlier calls. It normalises the wall fields with _mkgmtime, then
 * tries mktime with both DST flags and keeps the reading whose local time maps back to the same
 * fields. FormatTimeText is its counterpart for output.
 */
#include "base/common/TimeText.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <vector>

namespace {

template <class... Args>
std::wstring Format(const std::wstring& pattern, Args... args) {
  // The text can be at most 127 characters longer than the pattern; swprintf returns a negative
  // value when the output would not fit, and the result is then empty.
  std::vector<wchar_t> buffer(pattern.size() + 128);
  const int n = std::swprintf(buffer.data(), buffer.size(), pattern.c_str(), args...);
  return n < 0 ? std::wstring() : std::wstring(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::wstring FormatLocalTime(const std::wstring& pattern) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return Format(pattern, int{now.wYear}, int{now.wMonth}, int{now.wDay}, int{now.wHour}, int{now.wMinute},
                int{now.wSecond});
}

std::wstring FormatLocalDate(const std::wstring& pattern) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return Format(pattern, int{now.wYear}, int{now.wMonth}, int{now.wDay});
}

int64_t CurrentUnixTime() {
  constexpr uint64_t kUnixEpoch = 116444736000000000ULL;  // 1970-01-01 in FILETIME units
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t units = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Times before 1970 round down: a clock one unit before the epoch gives -1, not 0.
  return units >= kUnixEpoch ? static_cast<int64_t>((units - kUnixEpoch) / 10000000)
                             : -static_cast<int64_t>((kUnixEpoch - units + 9999999) / 10000000);
}

namespace {

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

}  // namespace

// The local instant of a wall-clock time, independent of earlier calls: in a
// repeated hour the earlier instant, in a skipped hour the one read with the
// offset in force before the change (both as the clock first reaches them).
int64_t ParseTimeText(const std::string& text, const std::string& pattern) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The sscanf count is not checked, so every field it does not read stays 0 and a bad text
  // becomes year 0.
  std::sscanf(text.c_str(), pattern.c_str(), &year, &month, &day, &hour, &minute, &second);
  std::tm wall{};
  wall.tm_year = year - 1900;
  wall.tm_mon = month - 1;
  wall.tm_mday = day;
  wall.tm_hour = hour;
  wall.tm_min = minute;
  wall.tm_sec = second;
  // Calendar normalisation only (day 32 is the next month's first).
  std::tm calendar = wall;
  // As UTC, with no DST involved, this yields the fields a correct local reading must reproduce.
  const std::time_t flat = _mkgmtime(&calendar);
  gmtime_s(&calendar, &flat);

  std::time_t found[2];
  bool exact[2];
  // Reads the wall time once as standard time and once as daylight time; a reading is exact when
  // localtime gives the same fields back.
  for (int isdst = 0; isdst < 2; ++isdst) {
    std::tm t = wall;
    t.tm_isdst = isdst;
    found[isdst] = std::mktime(&t);
    std::tm back{};
    exact[isdst] = found[isdst] != static_cast<std::time_t>(-1) && localtime_s(&back, &found[isdst]) == 0 &&
                   SameFields(back, calendar);
  }
  // Both exact means the hour is repeated.
  if (exact[0] && exact[1]) return static_cast<int64_t>(std::min(found[0], found[1]));
  if (exact[0] || exact[1]) return static_cast<int64_t>(exact[0] ? found[0] : found[1]);
  // Neither exact means a skipped hour; a failed mktime returns -1, which loses to any valid
  // reading.
  return static_cast<int64_t>(std::max(found[0], found[1]));
}

std::string FormatTimeText(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  // A time localtime_s cannot convert gives an empty string.
  if (localtime_s(&tm, &t) != 0) return std::string();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d-%d-%d %d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}
