/*
 * Reads the notification-area state under its mutex, with icons keyed by (window, id) plus a log
 * of every call. It plays clicks by posting to the icon's window.
 */
#include "win32/testing/notify_icon_driver.h"

#include "win32/window.h"

namespace win32::testing {
namespace {

using internal::NotifyArea;
using internal::NotifyAreaState;

}  // namespace

std::optional<NotifyIcon> FindNotifyIcon(HWND hwnd, UINT id) {
  NotifyArea& area = NotifyAreaState();
  std::lock_guard<std::mutex> lock(area.mutex);
  auto it = area.icons.find({hwnd, id});
  if (it == area.icons.end()) return std::nullopt;
  // Returns a copy, so the caller holds no reference into the locked map.
  return it->second;
}

size_t NotifyIconCount() {
  NotifyArea& area = NotifyAreaState();
  std::lock_guard<std::mutex> lock(area.mutex);
  return area.icons.size();
}

std::vector<NotifyIconCall> NotifyIconCalls(HWND hwnd, UINT id) {
  NotifyArea& area = NotifyAreaState();
  std::lock_guard<std::mutex> lock(area.mutex);
  std::vector<NotifyIconCall> calls;
  for (const NotifyIconCall& call : area.calls) {
    // Filters the shared log, keeping the order of the calls.
    if (call.hwnd == hwnd && call.id == id) calls.push_back(call);
  }
  return calls;
}

bool ClickNotifyIcon(HWND hwnd, UINT id, LPARAM event) {
  // The lookup takes and releases the lock before the post.
  const std::optional<NotifyIcon> icon = FindNotifyIcon(hwnd, id);
  // A callback message of 0 means the icon has none to post.
  if (!icon || icon->callback == 0) return false;
  return PostMessageW(hwnd, icon->callback, id, event) != FALSE;
}

void ResetNotifyArea() {
  NotifyArea& area = NotifyAreaState();
  std::lock_guard<std::mutex> lock(area.mutex);
  area.icons.clear();
  area.calls.clear();
}

}  // namespace win32::testing
