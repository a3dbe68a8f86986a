/*
 * Converts between UTF-8 and UTF-16 wide text with the two-call Win32 pattern: the first call
 * measures the output, the second fills a buffer of exactly that size. The lengths are passed
 * explicitly, so no terminator is counted or copied. Input that is null or empty, longer than
 * INT_MAX, or rejected by the conversion gives an empty string.
 */
#include "base/common/Utf8.h"

#include <windows.h>

#include <climits>

namespace {

std::wstring Widen(const char* text, size_t length) {
  // The Win32 functions take an int length, so longer input is refused.
  if (text == nullptr || length == 0 || length > INT_MAX) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size);
  return out;
}

std::string Narrow(const wchar_t* text, size_t length) {
  if (text == nullptr || length == 0 || length > INT_MAX) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

// The pointer overloads stop at the first null; the string overloads keep embedded nulls.
std::wstring Utf8ToWide(const char* text) { return text ? Widen(text, std::char_traits<char>::length(text)) : L""; }
std::wstring Utf8ToWide(const std::string& text) { return Widen(text.data(), text.size()); }
std::string WideToUtf8(const wchar_t* text) { return text ? Narrow(text, std::char_traits<wchar_t>::length(text)) : ""; }
std::string WideToUtf8(const std::wstring& text) { return Narrow(text.data(), text.size()); }
