// Notification-area icons: state per (window, id) and a record of every call.
#include "notify_icon_state.h"

#include "win32/window.h"

namespace win32::internal {

// The function-local static pointer is built on the first call, and the language makes that first
// construction thread-safe, so every caller gets the same area.
NotifyArea& NotifyAreaState() {
  static NotifyArea* state = new NotifyArea;  // never destroyed, like the windowing state
  return *state;
}

}  // namespace win32::internal

using namespace win32::internal;

namespace {

// A text member up to its terminator, at most the field's size.
template <size_t N>
std::wstring TextOf(const WCHAR (&field)[N]) {
  // The scan stops at the first null or at N, so a field that fills its whole array without a
  // terminator yields all N characters and no read goes past the array.
  size_t length = 0;
  while (length < N && field[length]) ++length;
  return std::wstring(field, length);
}

// Copies only the members whose NIF_ flag is set and leaves the others as they were; cbSize is
// always copied.
void TakeMembers(const NOTIFYICONDATAW& data, NotifyIconState& icon) {
  icon.cbSize = data.cbSize;
  if (data.uFlags & NIF_MESSAGE) icon.callback = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
  if (data.uFlags & NIF_TIP) icon.tip = TextOf(data.szTip);
  // Only the bits in dwStateMask change. For example, state 0b11 with mask 0b01 and dwState 0
  // becomes 0b10.
  if (data.uFlags & NIF_STATE) icon.state = (icon.state & ~data.dwStateMask) | (data.dwState & data.dwStateMask);
  if (data.uFlags & NIF_INFO) {
    icon.info = TextOf(data.szInfo);
    icon.info_title = TextOf(data.szInfoTitle);
    icon.info_flags = data.dwInfoFlags;
  }
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData) {
  // Only the exact size of NOTIFYICONDATAW is accepted; any other size fails with FALSE, and no
  // call is recorded.
  if (!lpData || lpData->cbSize != sizeof(NOTIFYICONDATAW)) return FALSE;
  // The window is checked before the area lock is taken, and only NIM_ADD looks at the result.
  const bool window = IsWindow(lpData->hWnd) != FALSE;
  NotifyArea& area = NotifyAreaState();
  std::lock_guard<std::mutex> lock(area.mutex);
  const auto key = std::make_pair(lpData->hWnd, lpData->uID);
  auto it = area.icons.find(key);
  // Every call that gets past the size check is recorded, including failures and unknown messages;
  // ok stays false and after stays default unless a case below sets them.
  NotifyIconCall call{dwMessage, lpData->hWnd, lpData->uID, lpData->uFlags, false, {}};
  switch (dwMessage) {
    case NIM_ADD:
      if (it != area.icons.end() || !window) break;
      // operator[] inserts a default state first, so any member not flagged in this call starts at
      // zero or empty.
      TakeMembers(*lpData, area.icons[key]);
      call.ok = true;
      call.after = area.icons[key];
      break;
    case NIM_MODIFY:
      if (it == area.icons.end()) break;
      TakeMembers(*lpData, it->second);
      call.ok = true;
      call.after = it->second;
      break;
    case NIM_DELETE:
      if (it == area.icons.end()) break;
      // For a delete, the recorded after keeps its default value, because the icon no longer
      // exists.
      area.icons.erase(it);
      call.ok = true;
      break;
    // These messages change no state; they succeed only for an icon that already exists, and the
    // record holds its current state.
    case NIM_SETFOCUS:
    case NIM_SETVERSION:
      if (it == area.icons.end()) break;
      call.ok = true;
      call.after = it->second;
      break;
  }
  area.calls.push_back(call);
  return call.ok ? TRUE : FALSE;
}
