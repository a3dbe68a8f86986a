// Shared state of the message-box stand-in, for the test driver.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "win32/message_box.h"

namespace win32::internal {

struct MessageBoxRecord {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT type;
  int answer;
};

struct MessageBoxes {
  std::mutex mutex;
  std::deque<int> answers;
  std::vector<MessageBoxRecord> log;
};

MessageBoxes& MessageBoxState();

}  // namespace win32::internal
