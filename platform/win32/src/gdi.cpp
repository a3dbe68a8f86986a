// Device contexts and the glyph metric.
#include <cstdint>
#include <map>
#include <mutex>

#include "gdi_state.h"
#include "win32/error.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace win32::internal {

Gdi& GdiState() {
  static Gdi* state = new Gdi;  // never destroyed, like the windowing state
  return *state;
}

int DefaultGlyphWidth(wchar_t c) {
  if (c < 0x20) return 0;
  if (c < 0x80) return 7;
  return 14;
}

}  // namespace win32::internal

using namespace win32::internal;

// A null window is accepted and gives a context tied to no window; a non-null one must be a live
// window.
HDC GetDC(HWND hWnd) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Gdi& g = GdiState();
  std::lock_guard<std::mutex> lock(g.mutex);
  // The counter is incremented before use, so values start at 0x8001, each call gets a new one,
  // and none is 0.
  const HDC hdc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x8000 + ++g.next));
  g.open[hdc] = hWnd;
  return hdc;
}

// Returns 0, leaving the context open, when the context is unknown or was obtained for a different
// window.
int ReleaseDC(HWND hWnd, HDC hDC) {
  Gdi& g = GdiState();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.open.find(hDC);
  if (it == g.open.end() || it->second != hWnd) return 0;
  g.open.erase(it);
  return 1;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  if (!psizl || c < 0 || (c > 0 && !lpString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Gdi& g = GdiState();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.open.count(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  LONG width = 0;
  // A glyph_width set by the driver replaces DefaultGlyphWidth. With the default, "Hi" gives 14 by
  // kGlyphHeight.
  for (int i = 0; i < c; ++i) width += g.glyph_width ? g.glyph_width(lpString[i]) : DefaultGlyphWidth(lpString[i]);
  *psizl = SIZE{width, kGlyphHeight};
  return TRUE;
}
