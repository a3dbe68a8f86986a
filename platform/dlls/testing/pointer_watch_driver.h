// Test driver of the pointer-watch stand-in: the user works the mouse.
#pragma once

#include <windows.h>

namespace pointer_watch::testing {

// Posts the configured message to the configured window while the hook is
// on; false when nothing was posted.
bool MoveMouse();

struct Settings {
  HWND window;
  UINT message;
  bool hooked;
};
Settings CurrentSettings();

// No window, no message, no hook.
void ResetPointerWatch();

}  // namespace pointer_watch::testing
