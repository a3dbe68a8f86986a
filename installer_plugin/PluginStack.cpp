#include "PluginStack.h"

#include <algorithm>
#include <cwchar>

HWND g_hwndParent = nullptr;
int g_stringSize = 0;
char16_t* g_variables = nullptr;
nsis::stack_t** g_stacktop = nullptr;

namespace {

// Wide text (UTF-32 here) as the installer's 16-bit units.
std::u16string ToUtf16(const std::wstring& text) {
  std::u16string units;
  for (wchar_t c : text) {
    const auto cp = static_cast<char32_t>(c);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp <= 0xFFFF ? cp : 0xFFFD));
    }
  }
  return units;
}

// At most `size` units, up to the first zero.
std::wstring FromUtf16(const char16_t* units, size_t size) {
  std::wstring text;
  for (size_t i = 0; i < size && units[i]; ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    text.push_back(static_cast<wchar_t>(cp));
  }
  return text;
}

}  // namespace

void KeepInstallerArguments(HWND parent, int string_size, char16_t* variables, nsis::stack_t** stacktop) {
  g_hwndParent = parent;
  g_stringSize = string_size;
  g_variables = variables;
  g_stacktop = stacktop;
}

void PushStackString(const std::wstring& text) {
  if (!g_stacktop) return;
  const size_t capacity = g_stringSize > 0 ? static_cast<size_t>(g_stringSize) : 0;
  auto* entry = static_cast<nsis::stack_t*>(GlobalAlloc(GPTR, sizeof(nsis::stack_t) + capacity * sizeof(char16_t)));
  if (!entry) return;
  const std::u16string units = ToUtf16(text);
  const size_t n = capacity > 0 ? std::min(units.size(), capacity - 1) : 0;
  for (size_t i = 0; i < n; ++i) entry->text[i] = units[i];
  entry->text[n] = u'\0';
  entry->next = *g_stacktop;
  *g_stacktop = entry;
}

void PushStackInt(int value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  PushStackString(text);
}

std::wstring InstallerVariable(int index) {
  if (!g_variables || g_stringSize <= 0) return {};
  return FromUtf16(g_variables + static_cast<size_t>(index) * g_stringSize, static_cast<size_t>(g_stringSize));
}
