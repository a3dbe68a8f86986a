// The UTF-16 units of a CefString, for the stand-in's own code and its
// driver; the program reads and writes text through the public API only.
#pragma once

#include <string>
#include <utility>

#include "include/internal/cef_string.h"

namespace cef_internal {

struct StringUnits {
  static const std::u16string& Of(const CefString& text) { return text.data(); }
  static void Set(CefString& text, std::u16string units) { text.data() = std::move(units); }
};

inline std::u16string Units(const CefString& text) { return StringUnits::Of(text); }
inline CefString FromUnits(std::u16string units) {
  CefString text;
  StringUnits::Set(text, std::move(units));
  return text;
}

// Conversions shared by the stand-in; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);
std::u16string WideToUtf16(const std::wstring& wide);
std::wstring Utf16ToWide(const std::u16string& utf16);

}  // namespace cef_internal
