// Hot keys, flashing, monitors, OpenIcon and painting.
#include <algorithm>
#include <cstdint>

#include "desktop_state.h"
#include "win32/error.h"
#include "win32/thread.h"
#include "win32/window.h"

namespace win32::internal {

// Built once, on first use, with the default monitor list.
Desktop& DesktopState() {
  static Desktop* state = [] {
    auto* d = new Desktop;  // never destroyed, like the windowing state
    d->monitors = DefaultMonitors();
    return d;
  }();
  return *state;
}

// A single primary monitor of 1920x1080, whose work area is 40 pixels shorter.
std::vector<MonitorState> DefaultMonitors() { return {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}}; }

}  // namespace win32::internal

using namespace win32::internal;

namespace {

// Monitor handles are 0x6000 plus the index, so HandleOf(0) is the primary. GetMonitorInfoW maps a
// handle back by comparing it with each index.
HMONITOR HandleOf(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x6000 + index)); }

// An empty or inverted rectangle has area 0.
int64_t Area(const RECT& r) {
  return int64_t{std::max<LONG>(0, r.right - r.left)} * std::max<LONG>(0, r.bottom - r.top);
}

// Right and bottom edges are exclusive, so the distance is 0 only inside. Example: for
// {0,0,1920,1080} and (1920,10), dx is 1 and dy is 0, giving 1.
int64_t DistanceSquared(const RECT& r, POINT p) {
  const int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  const int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

// Picks the monitor by `score` (larger is better, 0 is none) or by the flags.
template <typename Score>
HMONITOR Pick(DWORD flags, Score score, POINT centre) {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  // Only a strictly larger score replaces the best, so on a tie the earlier monitor wins. If no
  // monitor scores, MONITOR_DEFAULTTOPRIMARY gives the primary and MONITOR_DEFAULTTONEAREST gives
  // the monitor closest to centre; any other flag gives null.
  size_t best = 0;
  int64_t best_score = 0;
  for (size_t i = 0; i < d.monitors.size(); ++i) {
    const int64_t s = score(d.monitors[i].area);
    if (s > best_score) best = i, best_score = s;
  }
  if (best_score > 0) return HandleOf(best);
  if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(0);
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  int64_t nearest = INT64_MAX;
  for (size_t i = 0; i < d.monitors.size(); ++i) {
    const int64_t distance = DistanceSquared(d.monitors[i].area, centre);
    if (distance < nearest) best = i, nearest = distance;
  }
  return HandleOf(best);
}

}  // namespace

// A null window is accepted; the key is then tied to the calling thread. A key whose combination,
// ignoring MOD_NOREPEAT, and virtual key match any existing entry is refused, whichever window,
// thread or program holds it.
BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (const HotKey& key : d.hot_keys) {
    if (HotKeyCombination(key.modifiers) == HotKeyCombination(fsModifiers) && key.vk == vk) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  d.hot_keys.push_back({hWnd, GetCurrentThreadId(), id, fsModifiers, vk, false});
  return TRUE;
}

BOOL UnregisterHotKey(HWND hWnd, int id) {
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  const DWORD thread = GetCurrentThreadId();
  auto it = std::find_if(d.hot_keys.begin(), d.hot_keys.end(), [&](const HotKey& key) {
    // Only the first matching entry is removed. Entries held by another program never match. With
    // a null window, only entries of the calling thread match.
    return !key.foreign && key.hwnd == hWnd && key.id == id && (hWnd || key.thread == thread);
  });
  if (it == d.hot_keys.end()) {
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  d.hot_keys.erase(it);
  return TRUE;
}

BOOL FlashWindowEx(PFLASHWINFO pfwi) {
  if (!pfwi || pfwi->cbSize != sizeof(FLASHWINFO) || !IsWindow(pfwi->hwnd)) {
    // A bad pointer or size gives ERROR_INVALID_PARAMETER; a valid structure naming a dead window
    // gives ERROR_INVALID_WINDOW_HANDLE.
    SetLastError(pfwi && pfwi->cbSize == sizeof(FLASHWINFO) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Returns whether the window was in the foreground before the call. The request is only appended
  // to flashes for the driver to inspect.
  const BOOL was_active = GetForegroundWindow() == pfwi->hwnd;
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.flashes.push_back(*pfwi);
  return was_active;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
  RECT rect;
  if (!GetWindowRect(hwnd, &rect)) return nullptr;
  // The centre is used only when no monitor overlaps the window and MONITOR_DEFAULTTONEAREST is
  // given. Example: {2000,0,2200,100} misses the default monitor, and its centre (2100,50) lies
  // 181 away, so monitor 0 is chosen.
  const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  return Pick(
      dwFlags,
      [&rect](const RECT& area) {
        RECT common;
        return IntersectRect(&common, &rect, &area) ? Area(common) : int64_t{0};
      },
      centre);
}

HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags) {
  return Pick(
      dwFlags,
      [pt](const RECT& area) { return DistanceSquared(area, pt) == 0 && Area(area) > 0 ? int64_t{1} : int64_t{0}; },
      pt);
}

BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
  if (!lpmi || lpmi->cbSize != sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Desktop& d = DesktopState();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (size_t i = 0; i < d.monitors.size(); ++i) {
    if (HandleOf(i) != hMonitor) continue;
    lpmi->rcMonitor = d.monitors[i].area;
    lpmi->rcWork = d.monitors[i].work;
    lpmi->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL OpenIcon(HWND hWnd) {
  // Returns FALSE and changes nothing unless the window is minimised.
  if (!IsIconic(hWnd)) return FALSE;
  ShowWindow(hWnd, SW_RESTORE);
  return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint || !GetClientRect(hWnd, &lpPaint->rcPaint)) return nullptr;
  // A fixed device-context value is returned, and rcPaint covers the whole client area.
  lpPaint->hdc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x7000));
  lpPaint->fErase = FALSE;
  return lpPaint->hdc;
}

// Only checks that the window exists and the pointer is given.
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) { return IsWindow(hWnd) && lpPaint ? TRUE : FALSE; }

BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
  RECT r{std::max(lprcSrc1->left, lprcSrc2->left), std::max(lprcSrc1->top, lprcSrc2->top),
         std::min(lprcSrc1->right, lprcSrc2->right), std::min(lprcSrc1->bottom, lprcSrc2->bottom)};
  // Edges that only touch give an empty result: {0,0,10,10} and {10,0,20,10} yield left 10 and
  // right 10, so the destination is zeroed and FALSE is returned.
  if (r.left >= r.right || r.top >= r.bottom) {
    *lprcDst = RECT{};
    return FALSE;
  }
  *lprcDst = r;
  return TRUE;
}

BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
  if (!lprc) return FALSE;
  lprc->left += dx;
  lprc->right += dx;
  lprc->top += dy;
  lprc->bottom += dy;
  return TRUE;
}

// Right and bottom edges lie outside, matching DistanceSquared.
BOOL PtInRect(const RECT* lprc, POINT pt) {
  return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}
