/*
 * Reads the program's own file version and compares dotted version strings token by token. Tokens
 * splits at dots. KeyOf then turns each token into a sign, digits without leading zeros and
 * trailing text, so numbers of any length compare by value before the text. When every token ties,
 * the raw strings decide, which keeps the order total. IsFourPartVersion accepts exactly four
 * tokens that each read as a nonzero number or are exactly "0".
 */
#include "base/common/Version.h"

#include <algorithm>
#include <vector>

namespace {

// Splits at '.', with runs of dots as one separator and no empty tokens.
std::vector<std::wstring> Tokens(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  size_t start = 0;
  while (start < text.size()) {
    const size_t dot = text.find(L'.', start);
    const size_t end = dot == std::wstring::npos ? text.size() : dot;
    // "1..2." gives {"1", "2"}; dots at either end and doubled dots add no empty token.
    if (end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

// A token as _wtoi reads it: blanks, a sign and digits make its number; the
// rest is text. Numbers compare by value at any length.
struct TokenKey {
  bool negative = false;
  std::wstring digits;  // without leading zeros; empty for 0
  std::wstring rest;
};

TokenKey KeyOf(const std::wstring& token) {
  TokenKey key;
  size_t i = token.find_first_not_of(L" \t\n\v\f\r");
  if (i == std::wstring::npos) i = token.size();
  const size_t sign = i;
  if (i < token.size() && (token[i] == L'-' || token[i] == L'+')) ++i;
  const size_t first = i;
  while (i < token.size() && token[i] >= L'0' && token[i] <= L'9') ++i;
  // A lone sign or blanks with no digits also make the whole token text.
  if (i == first) {  // no number: the whole token is text
    key.rest = token;
    return key;
  }
  key.negative = token[sign] == L'-';
  const size_t nonzero = token.find_first_not_of(L'0', first);
  // "007" gives digits "7"; "000" has no nonzero digit, so nonzero is npos, min picks i and digits
  // stay empty.
  key.digits = token.substr(std::min(nonzero, i), i - std::min(nonzero, i));
  // This makes "-0" equal to "0".
  if (key.digits.empty()) key.negative = false;
  key.rest = token.substr(i);
  return key;
}

int Sign(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

int CompareNumbers(const TokenKey& a, const TokenKey& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude = 0;
  if (a.digits.size() != b.digits.size()) {
    // With no leading zeros, more digits means a larger magnitude.
    magnitude = a.digits.size() > b.digits.size() ? 1 : -1;
  } else {
    magnitude = Sign(a.digits.compare(b.digits));
  }
  return a.negative ? -magnitude : magnitude;
}

// By number, then by the rest as text.
int CompareTokens(const std::wstring& a, const std::wstring& b) {
  const TokenKey ka = KeyOf(a);
  const TokenKey kb = KeyOf(b);
  if (const int number = CompareNumbers(ka, kb)) return number;
  // Equal numbers compare their trailing text by code unit: "2a" < "2b".
  return Sign(ka.rest.compare(kb.rest));
}

}  // namespace

BOOL GetModuleFileVersion(std::wstring& version) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return FALSE;
  const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0) return FALSE;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return FALSE;
  LPVOID text = nullptr;
  UINT text_length = 0;
  // Only the FileVersion in the 080404b0 block is read; a file without that block gives FALSE.
  if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\080404b0\\FileVersion", &text, &text_length) || !text) {
    return FALSE;
  }
  version = static_cast<const wchar_t*>(text);
  return TRUE;
}

BOOL GetModuleFileVersionA(std::string& version) {
  std::wstring wide;
  if (!GetModuleFileVersion(wide)) return FALSE;
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return FALSE;
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), size, nullptr, nullptr);
  // The -1 length counted the terminator, which is dropped here.
  narrow.resize(static_cast<size_t>(size) - 1);
  version = narrow;
  return TRUE;
}

int CompareVersions(const std::wstring& a, const std::wstring& b) {
  const std::vector<std::wstring> ta = Tokens(a);
  const std::vector<std::wstring> tb = Tokens(b);
  // A missing token reads as an empty one (number 0, no text).
  for (size_t i = 0; i < std::max(ta.size(), tb.size()); ++i) {
    const std::wstring x = i < ta.size() ? ta[i] : std::wstring();
    const std::wstring y = i < tb.size() ? tb[i] : std::wstring();
    if (const int token = CompareTokens(x, y)) return token;
  }
  // "1.2" and "1.2.0" tie token by token, so the raw text decides and "1.2" comes first; "1.02"
  // and "1.2" give -1 the same way.
  return Sign(a.compare(b));
}

bool IsFourPartVersion(const std::wstring& text) {
  const std::vector<std::wstring> tokens = Tokens(text);
  if (tokens.size() != 4) return false;
  for (const auto& token : tokens) {
    // "00" reads as 0 but is not "0", so it is rejected; "1a" reads as 1 and passes, and
    // "1..2.3.4" passes because the empty token is dropped.
    if (token != L"0" && _wtoi(token.c_str()) == 0) return false;
  }
  return true;
}
