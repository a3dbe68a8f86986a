// Test driver: the C library's local time zone, fixed for a test.
#pragma once

#include <string>

namespace win32::testing {

// A POSIX TZ text such as "CST-8" (UTC+8) or "EST5EDT,M3.2.0,M11.1.0".
class TimeZoneScope {
 public:
  explicit TimeZoneScope(const char* tz);
  ~TimeZoneScope();
  TimeZoneScope(const TimeZoneScope&) = delete;
  TimeZoneScope& operator=(const TimeZoneScope&) = delete;

 private:
  bool had_;
  std::string saved_;
};

}  // namespace win32::testing
