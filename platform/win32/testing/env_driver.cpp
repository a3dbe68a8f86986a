/*
 * Sets or removes one environment variable for a scope and records whether and how it was set.
 * Restore puts back that exact earlier state once, and TimeZoneScope applies this to TZ.
 */
#include "win32/testing/env_driver.h"

#include <cstdlib>
#include <ctime>

namespace win32::testing {

EnvScope::EnvScope(const char* name, const char* value) : name_(name) {
  const char* current = std::getenv(name);
  had_ = current != nullptr;
  // Copied because a later setenv may invalidate getenv's pointer.
  saved_ = current ? current : "";
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

EnvScope::~EnvScope() { Restore(); }

void EnvScope::Restore() {
  if (restored_) return;
  restored_ = true;
  if (had_) {
    setenv(name_.c_str(), saved_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// tzset runs after each change so the C library rereads TZ.
TimeZoneScope::TimeZoneScope(const char* tz) : tz_("TZ", tz) { tzset(); }

TimeZoneScope::~TimeZoneScope() {
  tz_.Restore();
  tzset();
}

}  // namespace win32::testing
