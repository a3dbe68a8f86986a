// What the screen-capture stand-in keeps, for its test driver.
#pragma once

#include <array>
#include <mutex>
#include <vector>

namespace prscrn {

struct State {
  std::mutex mutex;
  bool result = false;  // what the user does: false cancels the capture
  std::vector<std::array<int, 4>> calls;
  int captures_on_clipboard = 0;
};

State& GetState();

}  // namespace prscrn
