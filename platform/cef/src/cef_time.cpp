/*
 * Converts between cef_time_t fields and time_t seconds, treating both as UTC through timegm and
 * gmtime_r. Each function returns 0 only for a null pointer or a failed gmtime_r, and 1 otherwise.
 */
#include "include/internal/cef_time.h"

int cef_time_to_timet(const cef_time_t* cef_time, time_t* time) {
  if (!cef_time || !time) return 0;
  const cef_time_t& t = *cef_time;
  // An all-zero time maps to 0 without calling timegm; on every other path day_of_week and
  // millisecond are not read.
  if (!t.year && !t.month && !t.day_of_month && !t.hour && !t.minute && !t.second && !t.millisecond) {
    *time = 0;
    return 1;
  }
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day_of_month;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  *time = timegm(&tm);
  return 1;
}

int cef_time_from_timet(time_t time, cef_time_t* cef_time) {
  if (!cef_time) return 0;
  std::tm tm{};
  if (!gmtime_r(&time, &tm)) return 0;
  cef_time->year = tm.tm_year + 1900;
  cef_time->month = tm.tm_mon + 1;
  cef_time->day_of_week = tm.tm_wday;
  cef_time->day_of_month = tm.tm_mday;
  cef_time->hour = tm.tm_hour;
  cef_time->minute = tm.tm_min;
  cef_time->second = tm.tm_sec;
  cef_time->millisecond = 0;
  return 1;
}
