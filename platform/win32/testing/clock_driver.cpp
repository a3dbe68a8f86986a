#include "win32/testing/clock_driver.h"

#include "win32/clock.h"

namespace win32::testing {

void UseManualClock(uint64_t wall_filetime) {
  // The monotonic side starts well above zero so that "now - period" never wraps.
  clock_internal::UseManual(1'000'000, wall_filetime);
}

void UseRealClock() { clock_internal::UseReal(); }

}  // namespace win32::testing
