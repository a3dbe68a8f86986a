/*
 * Converts the program's clock and FILETIME values into calendar SYSTEMTIME fields and local
 * FILETIMEs. Wall time comes from ClockWallFileTime, so a manual clock moves these results too.
 * Split subtracts the epoch constant, divides into whole seconds for gmtime_r or localtime_r, and
 * keeps the sub-second remainder for the milliseconds.
 */
#include "win32/time.h"

#include <ctime>

#include "internal.h"
#include "win32/clock.h"
#include "win32/error.h"

namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
// Ten million units make a second, so each unit is 100 ns.
constexpr uint64_t kUnitsPerSecond = 10000000ULL;

void FromTm(const std::tm& tm, uint64_t units, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  // Each millisecond is 10000 units. For example, units of epoch + 15,000,000 give second 1 and
  // 500 ms.
  out->wMilliseconds = static_cast<WORD>((units % kUnitsPerSecond) / 10000);
}

// Splits FILETIME units into a calendar time, UTC or local.
bool Split(uint64_t units, bool local, LPSYSTEMTIME out) {
  // Earlier values are refused, since they would give a negative time_t.
  if (units < kUnixEpochAsFileTime) return false;
  const std::time_t seconds = static_cast<std::time_t>((units - kUnixEpochAsFileTime) / kUnitsPerSecond);
  std::tm tm{};
  if (!(local ? localtime_r(&seconds, &tm) : gmtime_r(&seconds, &tm))) return false;
  FromTm(tm, units, out);
  return true;
}

}  // namespace

void GetSystemTimeAsFileTime(LPFILETIME time) { *time = win32::internal::MakeFileTime(win32::ClockWallFileTime()); }

void GetSystemTime(LPSYSTEMTIME time) { Split(win32::ClockWallFileTime(), false, time); }

void GetLocalTime(LPSYSTEMTIME time) { Split(win32::ClockWallFileTime(), true, time); }

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const uint64_t va = win32::internal::FileTimeValue(*a);
  const uint64_t vb = win32::internal::FileTimeValue(*b);
  // The values are compared as unsigned 64-bit counts, and the result is always -1, 0 or 1.
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (!Split(win32::internal::FileTimeValue(*file_time), false, system_time)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_time) {
  const uint64_t units = win32::internal::FileTimeValue(*file_time);
  if (units < kUnixEpochAsFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::time_t seconds = static_cast<std::time_t>((units - kUnixEpochAsFileTime) / kUnitsPerSecond);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  *local_time = win32::internal::MakeFileTime(units + static_cast<int64_t>(tm.tm_gmtoff) * kUnitsPerSecond);
  return TRUE;
}
