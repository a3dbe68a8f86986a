/*
 * Lets tests act as the user and inspect or clear the State that the PWAPI calls set; each
 * function works on it under its mutex.
 */
#include "dlls/testing/pointer_watch_driver.h"

#include "dlls/linked/pointer_watch_state.h"

namespace pointer_watch::testing {

// Settings are copied under the lock, so PostMessageW runs without the mutex held; nothing is
// posted while unhooked or with no window.
bool MoveMouse() {
  Settings settings = CurrentSettings();
  return settings.hooked && settings.window && PostMessageW(settings.window, settings.message, 0, 0);
}

Settings CurrentSettings() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  return Settings{GetState().window, GetState().message, GetState().hooked};
}

void ResetPointerWatch() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  GetState().window = nullptr;
  GetState().message = 0;
  GetState().hooked = false;
}

}  // namespace pointer_watch::testing
