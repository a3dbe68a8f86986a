/*
 * Keeps the window, message and hook flag set by the PWAPI calls in one process-wide State, each
 * call holding its mutex; the driver's MoveMouse reads that State to decide whether to post.
 */
#include "PointerWatch.h"

#include "pointer_watch_state.h"

namespace pointer_watch {

State& GetState() {
  // Allocated on first use and never deleted, so the State is still there for calls made while
  // statics are being destroyed.
  static State* state = new State;
  return *state;
}

}  // namespace pointer_watch

using pointer_watch::GetState;

BOOL PWAPI_ResetMessageWindow(HWND hWnd, UINT uMsg) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  GetState().window = hWnd;
  GetState().message = uMsg;
  return TRUE;
}

BOOL PWAPI_Hook() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  GetState().hooked = true;
  return TRUE;
}

BOOL PWAPI_UnHook() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  const bool was_hooked = GetState().hooked;
  GetState().hooked = false;
  // A second UnHook in a row returns FALSE.
  return was_hooked ? TRUE : FALSE;
}
