/*
 * Reads the program's own FileVersion from its version resource and compares dotted version texts.
 * Both texts are split into tokens at runs of dots and compared token by token: numeric pairs by
 * value after leading zeros are dropped, anything else as text, so equal numbers written with
 * different zeros still order by their text.
 */
#include "app/common/Version.h"

#include <vector>

namespace {

// Splits at '.', with runs of dots as one separator and no empty tokens.
std::vector<std::wstring> Tokens(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  size_t start = 0;
  while (start < text.size()) {
    const size_t dot = text.find(L'.', start);
    const size_t end = dot == std::wstring::npos ? text.size() : dot;
    if (end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

bool IsNumber(const std::wstring& token) {
  return !token.empty() && token.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// Numbers by value (any length), equal values and other tokens as text.
int CompareTokens(const std::wstring& a, const std::wstring& b) {
  if (IsNumber(a) && IsNumber(b)) {
    // Leading zeros are dropped; "000" becomes empty, the same value as "0", and such ties fall
    // through to the text comparison.
    const std::wstring va = a.substr(std::min(a.find_first_not_of(L'0'), a.size()));
    const std::wstring vb = b.substr(std::min(b.find_first_not_of(L'0'), b.size()));
    // More significant digits means larger: "10" against "9" has 2 digits against 1, so 1.
    if (va.size() != vb.size()) return va.size() > vb.size() ? 1 : -1;
    if (va != vb) return va > vb ? 1 : -1;
  }
  // Reached for non-numbers and for equal values: "01" against "1" gives -1, since '0' sorts
  // before '1'.
  const int text = a.compare(b);
  return text > 0 ? 1 : (text < 0 ? -1 : 0);
}

}  // namespace

BOOL GetModuleFileVersion(std::wstring& version) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short.
  if (length == 0 || length >= MAX_PATH) return FALSE;
  const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0) return FALSE;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return FALSE;
  LPVOID text = nullptr;
  UINT text_length = 0;
  if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\080404b0\\FileVersion", &text, &text_length) || !text) {
    return FALSE;
  }
  version = static_cast<const wchar_t*>(text);
  return TRUE;
}

BOOL GetModuleFileVersionA(std::string& version) {
  std::wstring wide;
  if (!GetModuleFileVersion(wide)) return FALSE;
  // The first call measures the text with its terminator; the resize below drops the terminator.
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return FALSE;
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), size, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(size) - 1);
  version = narrow;
  return TRUE;
}

int CompareVersions(const std::wstring& a, const std::wstring& b) {
  const std::vector<std::wstring> ta = Tokens(a);
  const std::vector<std::wstring> tb = Tokens(b);
  for (size_t i = 0;; ++i) {
    const std::wstring x = i < ta.size() ? ta[i] : std::wstring();
    const std::wstring y = i < tb.size() ? tb[i] : std::wstring();
    // Tokens are never empty, so two empty tokens mean both lists ran out. A missing token
    // compares as empty text, below any token: "1.0" against "1.0.0" gives -1.
    if (x == y && x.empty()) return 0;
    if (x != y) return CompareTokens(x, y);
  }
}

bool IsFourPartVersion(const std::wstring& text) {
  const std::vector<std::wstring> tokens = Tokens(text);
  if (tokens.size() != 4) return false;
  for (const auto& token : tokens) {
    // _wtoi reads a leading number: "0" and "7b" pass, while "00" and "b7" fail.
    if (token != L"0" && _wtoi(token.c_str()) == 0) return false;
  }
  return true;
}
