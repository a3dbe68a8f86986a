/*
 * Works on the shared desktop state, always under its mutex: hot-key registrations, foreign hot
 * keys that a scope adds for another program, the flash log, the monitors and a forced COM
 * failure. PressHotKey copies the matching registration under the lock and posts WM_HOTKEY only
 * after releasing it. ResetDesktop clears hot keys and flashes and restores the default monitors,
 * but leaves com_failure as it is.
 */
#include "win32/testing/desktop_driver.h"

#include <algorithm>

#include "win32/src/desktop_state.h"

namespace win32::testing {
namespace {

using internal::Desktop;
using internal::DesktopState;
using internal::HotKeyCombination;

}  // namespace

bool PressHotKey(UINT modifiers, UINT vk) {
  internal::HotKey key{};
  {
    Desktop& d = DesktopState();
    std::lock_guard<std::mutex> lock(d.mutex);
    // Both sides go through HotKeyCombination, the same mapping that later builds the lParam.
    auto it = std::find_if(d.hot_keys.begin(), d.hot_keys.end(), [&](const internal::HotKey& k) {
      return HotKeyCombination(k.modifiers) == HotKeyCombination(modifiers) && k.vk == vk;
    });
    // A foreign entry stands for another program holding the combination, so the press reaches
    // nobody and reports failure.
    if (it == d.hot_keys.end() || it->foreign) return false;
    // Copied so that the lock is released before posting.
    key = *it;
  }
  const LPARAM lParam = MAKELPARAM(HotKeyCombination(modifiers), vk);
  // With a window, the message goes to that window; without one, it goes to the registering
  // thread's queue. Either way, wParam is the registration id.
  if (key.hwnd) return PostMessageW(key.hwnd, WM_HOTKEY, static_cast<WPARAM>(key.id), lParam) != FALSE;
  return PostThreadMessageW(key.thread, WM_HOTKEY, static_cast<WPARAM>(key.id), lParam) != FALSE;
}

HotKeyTakenScope::HotKeyTakenScope(UINT modifiers, UINT vk) : modifiers_(modifiers), vk_(vk) {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  // The trailing true marks the entry foreign, so PressHotKey refuses it and HotKeys leaves it
  // out.
  d.hot_keys.push_back({nullptr, 0, 0, modifiers, vk, true});
}

HotKeyTakenScope::~HotKeyTakenScope() {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.hot_keys.erase(std::remove_if(d.hot_keys.begin(), d.hot_keys.end(),
                                  [this](const internal::HotKey& k) {
                                    // Compares the raw modifiers, not HotKeyCombination. Every
                                    // foreign entry with exactly these values goes, so two scopes
                                    // on the same combination both lose their entry when the first
                                    // ends.
                                    return k.foreign && k.modifiers == modifiers_ && k.vk == vk_;
                                  }),
                   d.hot_keys.end());
}

std::vector<HotKeyRegistration> HotKeys() {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  std::vector<HotKeyRegistration> keys;
  for (const internal::HotKey& k : d.hot_keys) {
    if (!k.foreign) keys.push_back({k.hwnd, k.id, k.modifiers, k.vk});
  }
  return keys;
}

std::vector<FLASHWINFO> FlashLog() {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.flashes;
}

void SetMonitors(const std::vector<Monitor>& monitors) {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.monitors.clear();
  for (const Monitor& m : monitors) d.monitors.push_back({m.area, m.work});
  // An empty list falls back to the default monitors, so at least one monitor always remains.
  if (d.monitors.empty()) d.monitors = internal::DefaultMonitors();
}

int ComInitCount() { return internal::ComCount(); }

ComFailureScope::ComFailureScope(HRESULT result) {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.com_failure = result;
}

ComFailureScope::~ComFailureScope() {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.com_failure = S_OK;
}

void ResetDesktop() {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.hot_keys.clear();
  d.flashes.clear();
  d.monitors = internal::DefaultMonitors();
}

}  // namespace win32::testing
