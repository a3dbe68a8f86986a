// What the pointer-watch stand-in keeps, for its test driver.
#pragma once

#include <mutex>

#include <windows.h>

namespace pointer_watch {

struct State {
  std::mutex mutex;
  HWND window = nullptr;
  UINT message = 0;
  bool hooked = false;
};

State& GetState();

}  // namespace pointer_watch
