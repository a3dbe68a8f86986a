// Test driver of device contexts and text measuring.
#pragma once

#include <functional>

#include <windows.h>

namespace win32::testing {

// Device contexts handed out by GetDC and not released.
int OpenDCCount();

// GetTextExtentPoint32W measures each character with `width` while the scope
// lives (for example 10 pixels for every character).
class GlyphMetricScope {
 public:
  explicit GlyphMetricScope(std::function<int(wchar_t)> width);
  explicit GlyphMetricScope(int pixels_per_character);
  ~GlyphMetricScope();
  GlyphMetricScope(const GlyphMetricScope&) = delete;
  GlyphMetricScope& operator=(const GlyphMetricScope&) = delete;
};

// Forgets contexts not released and the metric.
void ResetGdi();

}  // namespace win32::testing
