/*
 * Provides Win32 text conversion and case-insensitive comparison. Both conversions accept only
 * CP_ACP and CP_UTF8 and treat both as UTF-8. Each one converts the whole input into a temporary
 * string and passes it to Deliver, which either reports the needed size or copies the units into
 * the caller's buffer. _wcsicmp folds only ASCII letters, while lstrcmpiW folds through a fixed
 * UTF-8 locale.
 */
#include "win32/text.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <wctype.h>
#include <cstring>
#include <string>

#include "internal.h"

namespace {

// Any other code page makes both conversions fail with ERROR_INVALID_PARAMETER.
bool KnownCodePage(UINT code_page) { return code_page == CP_ACP || code_page == CP_UTF8; }

// Copies the converted units out, or reports the size needed.
template <class C, class S>
int Deliver(const S& converted, C* out, int out_size) {
  const size_t count = converted.size();
  if (count > INT_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An out_size of 0 is a size query. The count is returned and out is not touched.
  if (out_size == 0) return static_cast<int>(count);
  if (count > static_cast<size_t>(out_size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminator is added: only the converted units are copied, and a terminator is there only if
  // the input count included one.
  std::memcpy(out, converted.data(), count * sizeof(C));
  return static_cast<int>(count);
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR out, int out_size) {
  if (!KnownCodePage(code_page) || text == nullptr || length == 0 || length < -1 || out_size < 0 ||
      (out_size > 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A length of -1 counts the terminating null. So "ab" gives a count of 3, and the result is 3
  // wide units including L'\0'.
  const size_t count = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
  std::wstring converted;
  // Without MB_ERR_INVALID_CHARS, invalid input does not fail, and whatever DecodeUtf8 left in
  // converted is delivered.
  if (!win32::internal::DecodeUtf8(text, count, &converted) && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return Deliver(converted, out, out_size);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR text, int length, LPSTR out, int out_size,
                        LPCSTR default_char, LPBOOL used_default_char) {
  if (!KnownCodePage(code_page) || text == nullptr || length == 0 || length < -1 || out_size < 0 ||
      (out_size > 0 && out == nullptr) || (code_page == CP_UTF8 && (default_char || used_default_char))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t count = length == -1 ? std::wcslen(text) + 1 : static_cast<size_t>(length);
  // Any surrogate unit fails the check, paired or not, as does any value above 0x10FFFF; for
  // example L'\xD800'.
  if (flags & WC_ERR_INVALID_CHARS) {
    for (size_t i = 0; i < count; ++i) {
      const auto c = static_cast<uint32_t>(text[i]);
      if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
    }
  }
  // Every unit is converted, so this is always reported as FALSE.
  if (used_default_char) *used_default_char = FALSE;
  return Deliver(win32::internal::ToUtf8(text, count), out, out_size);
}

int _wtoi(const wchar_t* text) {
  if (text == nullptr) return 0;
  // wcstoll stops at the first non-digit and gives 0 for text with no number. The result is then
  // clamped, so L"3000000000" gives INT_MAX.
  const long long value = std::wcstoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int _wcsicmp(const wchar_t* a, const wchar_t* b) {
  const std::wstring la = win32::internal::LowerAscii(a);
  const std::wstring lb = win32::internal::LowerAscii(b);
  return la.compare(lb) < 0 ? -1 : (la == lb ? 0 : 1);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  // A null string sorts before every other.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  // Case folds of every script, whatever locale the program set.
  static const locale_t folding = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  std::wstring la(a), lb(b);
  for (auto* text : {&la, &lb}) {
    for (wchar_t& c : *text) c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), folding));
  }
  return la.compare(lb) < 0 ? -1 : (la == lb ? 0 : 1);
}
