// Test driver: environment variables (the user's folders, the time zone).
#pragma once

#include <string>

namespace win32::testing {

// Sets (or, with null, removes) a variable while the scope lives.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value);
  ~EnvScope();
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;
  // Puts the old value back now rather than at the end of the scope.
  void Restore();

 private:
  std::string name_;
  bool had_;
  std::string saved_;
  bool restored_ = false;
};

// The C library's local time zone as a POSIX TZ text, such as "CST-8" (UTC+8)
// or "EST5EDT,M3.2.0,M11.1.0".
class TimeZoneScope {
 public:
  explicit TimeZoneScope(const char* tz);
  ~TimeZoneScope();

 private:
  EnvScope tz_;
};

}  // namespace win32::testing
