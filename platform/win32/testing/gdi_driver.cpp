/*
 * Swaps the per-character width function in the shared GDI state under its mutex and counts open
 * device contexts. A null function means no metric is set, which is also the state that ResetGdi
 * and the end of a scope leave behind.
 */
#include "win32/testing/gdi_driver.h"

#include "win32/src/gdi_state.h"

namespace win32::testing {
namespace {

void SetMetric(std::function<int(wchar_t)> width) {
  internal::Gdi& g = internal::GdiState();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.glyph_width = std::move(width);
}

}  // namespace

int OpenDCCount() {
  internal::Gdi& g = internal::GdiState();
  std::lock_guard<std::mutex> lock(g.mutex);
  return static_cast<int>(g.open.size());
}

GlyphMetricScope::GlyphMetricScope(std::function<int(wchar_t)> width) { SetMetric(std::move(width)); }

// The fixed-width form delegates to the function form with a lambda that ignores the character.
GlyphMetricScope::GlyphMetricScope(int pixels_per_character)
    : GlyphMetricScope([pixels_per_character](wchar_t) { return pixels_per_character; }) {}

GlyphMetricScope::~GlyphMetricScope() { SetMetric(nullptr); }

void ResetGdi() {
  internal::Gdi& g = internal::GdiState();
  std::lock_guard<std::mutex> lock(g.mutex);
  // Only the record of open contexts is dropped, so OpenDCCount is 0 afterwards.
  g.open.clear();
  g.glyph_width = nullptr;
}

}  // namespace win32::testing
