// Shared state of the device contexts and the glyph metric, for the driver.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "win32/gdi.h"

namespace win32::internal {

constexpr LONG kGlyphHeight = 16;

struct Gdi {
  std::mutex mutex;
  std::map<HDC, HWND> open;  // contexts handed out and not released
  uintptr_t next = 0;
  std::function<int(wchar_t)> glyph_width;  // empty: the default metric
};

Gdi& GdiState();
// 0 for control characters, 7 below U+0080, 14 for the rest.
int DefaultGlyphWidth(wchar_t c);

}  // namespace win32::internal
