/*
 * Every export must call KeepInstallerArguments first, since the pushes and variable reads use the
 * kept pointers of the current call.
 */
#include "PluginStack.h"

#include <algorithm>
#include <cwchar>

HWND g_hwndParent = nullptr;
int g_stringSize = 0;
nsis::tchar_t* g_variables = nullptr;
nsis::stack_t** g_stacktop = nullptr;

void KeepInstallerArguments(HWND parent, int string_size, nsis::tchar_t* variables, nsis::stack_t** stacktop) {
  g_hwndParent = parent;
  g_stringSize = string_size;
  g_variables = variables;
  g_stacktop = stacktop;
}

void PushStackString(const std::wstring& text) {
  if (!g_stacktop) return;
  const size_t capacity = g_stringSize > 0 ? static_cast<size_t>(g_stringSize) : 0;
  // GPTR zeroes the entry, which is sized for the header plus string_size units.
  auto* entry =
      static_cast<nsis::stack_t*>(GlobalAlloc(GPTR, sizeof(nsis::stack_t) + capacity * sizeof(nsis::tchar_t)));
  if (!entry) return;
  const auto units = nsis::ToInstallerText(text);
  // At most string_size - 1 units are copied so the terminator fits: with string_size 1024, a
  // 2000-unit text keeps 1023.
  const size_t n = capacity > 0 ? std::min(units.size(), capacity - 1) : 0;
  for (size_t i = 0; i < n; ++i) entry->text[i] = units[i];
  entry->text[n] = 0;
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
  // Variables lie one after another, string_size units each, so index picks the slice at index *
  // string_size.
  return nsis::FromInstallerText(g_variables + static_cast<size_t>(index) * g_stringSize,
                                 static_cast<size_t>(g_stringSize));
}
