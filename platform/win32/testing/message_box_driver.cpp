/*
 * Queues answers for message boxes and reads their log under the message-box state's mutex.
 * Answers are appended, so several calls answer successive boxes in call order.
 */
#include "win32/testing/message_box_driver.h"

namespace win32::testing {

void AnswerNextMessageBox(int button) {
  internal::MessageBoxes& boxes = internal::MessageBoxState();
  std::lock_guard<std::mutex> lock(boxes.mutex);
  boxes.answers.push_back(button);
}

std::vector<MessageBoxShown> MessageBoxLog() {
  internal::MessageBoxes& boxes = internal::MessageBoxState();
  std::lock_guard<std::mutex> lock(boxes.mutex);
  return boxes.log;
}

void ResetMessageBoxes() {
  internal::MessageBoxes& boxes = internal::MessageBoxState();
  std::lock_guard<std::mutex> lock(boxes.mutex);
  boxes.answers.clear();
  boxes.log.clear();
}

}  // namespace win32::testing
