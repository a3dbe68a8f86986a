// Test driver: the user at message boxes.
#pragma once

#include <vector>

#include "win32/src/message_box_state.h"

namespace win32::testing {

using MessageBoxShown = internal::MessageBoxRecord;

// The next box returns `button` (IDOK, IDCANCEL, ...); answers are used in order.
void AnswerNextMessageBox(int button);
// Every box shown, in order.
std::vector<MessageBoxShown> MessageBoxLog();
// No answers queued, no boxes recorded.
void ResetMessageBoxes();

}  // namespace win32::testing
