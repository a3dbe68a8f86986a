/*
 * Sets TZ for the scope's life and calls tzset so the C library rereads it, then puts back the
 * earlier value or unsets TZ if there was none.
 */
#include "win32/testing/time_zone_driver.h"

#include <cstdlib>
#include <ctime>

namespace win32::testing {

TimeZoneScope::TimeZoneScope(const char* tz) {
  const char* current = std::getenv("TZ");
  // had_ tells an unset TZ from an empty one, so the destructor unsets it rather than leaving an
  // empty TZ behind.
  had_ = current != nullptr;
  saved_ = current ? current : "";
  setenv("TZ", tz, 1);
  tzset();
}

TimeZoneScope::~TimeZoneScope() {
  if (had_) {
    setenv("TZ", saved_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace win32::testing
