// Message boxes: recorded, answered from the driver's queue.
#include "message_box_state.h"

#include "win32/desktop.h"
#include "win32/error.h"
#include "win32/window.h"

namespace win32::internal {

MessageBoxes& MessageBoxState() {
  static MessageBoxes* state = new MessageBoxes;  // never destroyed, like the windowing state
  return *state;
}

}  // namespace win32::internal

using namespace win32::internal;

namespace {

int FirstButton(UINT type) {
  switch (type & 0xF) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

}  // namespace

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  MessageBoxes& boxes = MessageBoxState();
  std::lock_guard<std::mutex> lock(boxes.mutex);
  int answer = FirstButton(uType);
  if (!boxes.answers.empty()) {
    answer = boxes.answers.front();
    boxes.answers.pop_front();
  }
  // A null caption reads "Error", as on Windows.
  boxes.log.push_back({hWnd, lpText ? lpText : L"", lpCaption ? lpCaption : L"Error", uType, answer});
  return answer;
}
