/*
 * Converts text between UTF-8, UTF-16 and wide strings, and backs CefString's constructors and
 * conversions. NextUtf8 and NextUtf16 each decode one code point at an index and move the index
 * past it. AppendUtf8 and AppendUtf16 each encode one code point, replacing surrogates and values
 * above 0x10FFFF with U+FFFD. Utf8ToUtf16 and Utf16ToUtf8 copy ASCII units directly and send
 * everything else through one decoder and one encoder. CefString keeps its text as UTF-16 units
 * reached through data().
 */
#include "include/internal/cef_string.h"

#include "src/string_units.h"

namespace cef_internal {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Excludes the surrogate range 0xD800-0xDFFF and anything above 0x10FFFF.
bool IsValidScalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

void AppendUtf16(std::u16string& out, char32_t c) {
  if (!IsValidScalar(c)) c = kReplacement;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // Example U+1F600: c becomes 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low
    // unit is 0xDC00 + 0x200 = 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (!IsValidScalar(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one code point at i and moves i past it; a malformed sequence
// yields U+FFFD and consumes one byte.
char32_t NextUtf8(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t extra;
  char32_t c;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it gives U+FFFD.
    extra = 1, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // A sequence cut short by the end of the string gives U+FFFD. Only the lead byte is consumed, so
  // the remaining bytes are decoded on their own.
  if (i + extra >= s.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k <= extra; ++k) {
    // Each following byte must have the form 10xxxxxx; otherwise only the lead is consumed and the
    // loop resumes at the offending byte.
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Also catches encoded surrogates: ED A0 80 decodes to 0xD800.
  if (c < min || !IsValidScalar(c)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return c;
}

// Decodes one code point of UTF-16 at i; a lone surrogate yields U+FFFD.
char32_t NextUtf16(const std::u16string& s, size_t& i) {
  const char16_t unit = s[i++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  // Only a high unit (D800-DBFF) followed by a low unit (DC00-DFFF) forms a pair.
  if (unit <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
    const char16_t low = s[i++];
    // Example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
  }
  // A lone low unit, or a high unit with no low unit after it, consumes one unit.
  return kReplacement;
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  // The input's byte count is an upper bound on the UTF-16 units produced.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
    } else {
      AppendUtf16(out, NextUtf8(utf8, i));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size();) {
    if (utf16[i] < 0x80) {
      out.push_back(static_cast<char>(utf16[i++]));
    } else {
      AppendUtf8(out, NextUtf16(utf16, i));
    }
  }
  return out;
}

std::u16string WideToUtf16(const std::wstring& wide) {
  std::u16string out;
  out.reserve(wide.size());
  // Each wide character is encoded as one whole code point, so any value IsValidScalar rejects
  // becomes U+FFFD.
  for (wchar_t c : wide) AppendUtf16(out, static_cast<char32_t>(c));
  return out;
}

std::wstring Utf16ToWide(const std::u16string& utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  // Pairs are decoded into single code points before the cast.
  for (size_t i = 0; i < utf16.size();) out.push_back(static_cast<wchar_t>(NextUtf16(utf16, i)));
  return out;
}

}  // namespace cef_internal

CefString::CefString(const std::string& utf8) : own_(cef_internal::Utf8ToUtf16(utf8)) {}
// A null pointer gives empty text.
CefString::CefString(const char* utf8) : own_(utf8 ? cef_internal::Utf8ToUtf16(utf8) : std::u16string()) {}
CefString::CefString(const std::wstring& wide) : own_(cef_internal::WideToUtf16(wide)) {}
CefString::CefString(const wchar_t* wide) : own_(wide ? cef_internal::WideToUtf16(wide) : std::u16string()) {}

CefString& CefString::operator=(const CefString& other) {
  // Skips self-assignment.
  if (this != &other) data() = other.data();
  return *this;
}

std::string CefString::ToString() const { return cef_internal::Utf16ToUtf8(data()); }
std::wstring CefString::ToWString() const { return cef_internal::Utf16ToWide(data()); }
void CefString::FromString(const std::string& utf8) { data() = cef_internal::Utf8ToUtf16(utf8); }
void CefString::FromWString(const std::wstring& wide) { data() = cef_internal::WideToUtf16(wide); }

void CefString::FromASCII(const char* ascii) {
  std::u16string& out = data();
  out.clear();
  // A null pointer gives empty text. The high bit of each byte is cleared, so 0xE9 becomes 0x69
  // ('i').
  for (const char* p = ascii; p && *p; ++p) out.push_back(static_cast<unsigned char>(*p) & 0x7F);
}
