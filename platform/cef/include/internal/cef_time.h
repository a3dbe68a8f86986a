// Calendar times of the CEF stand-in, always in UTC.
#pragma once

#include <ctime>

typedef struct _cef_time_t {
  int year;          // four digits
  int month;         // 1 = January
  int day_of_week;   // 0 = Sunday; ignored when converting to a time value
  int day_of_month;  // 1-31
  int hour;
  int minute;
  int second;
  int millisecond;
} cef_time_t;

// A time whose fields are all zero converts to 0; other out-of-range fields
// are carried over as the C library's timegm does. Returns 1.
int cef_time_to_timet(const cef_time_t* cef_time, time_t* time);
// Returns 1, or 0 when the time value has no calendar date.
int cef_time_from_timet(time_t time, cef_time_t* cef_time);

class CefTime : public cef_time_t {
 public:
  CefTime() : cef_time_t{} {}
  explicit CefTime(const cef_time_t& r) : cef_time_t(r) {}
  explicit CefTime(time_t r) : cef_time_t{} { SetTimeT(r); }

  void SetTimeT(time_t r) { cef_time_from_timet(r, this); }
  time_t GetTimeT() const {
    time_t time = 0;
    cef_time_to_timet(this, &time);
    return time;
  }
};
