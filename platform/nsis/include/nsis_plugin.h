// NSIS plug-in interface, Unicode installer: what a plug-in DLL receives.
// The installer's strings are 16-bit units (char16_t) although wchar_t is
// 32-bit here. The types live in namespace nsis because POSIX has a stack_t
// of its own.
#pragma once

#include <windows.h>

#include <string>

namespace nsis {

// One unit of the installer's text (TCHAR of a Unicode installer on Windows).
typedef char16_t tchar_t;

// One entry of the installer's string stack; the text runs past the struct
// (string_size units in all).
struct stack_t {
  stack_t* next;
  tchar_t text[1];
};

// Index of each installer variable in the variables block (string_size units each).
enum {
  INST_0 = 0,       // $0 .. $9
  INST_R0 = 10,     // $R0 .. $R9
  INST_CMDLINE = 20,
  INST_INSTDIR = 21,
  INST_OUTDIR = 22,
  INST_EXEDIR = 23,
  INST_LANG = 24,
  INST_VARIABLE_COUNT = 25,
};

struct exec_flags_t;  // the installer's execution flags; plug-ins here do not read them

typedef UINT_PTR (*PluginCallback)(int message);

// Services of the installer for the plug-in.
struct extra_parameters {
  exec_flags_t* exec_flags;
  int (*ExecuteCodeSegment)(int position, HWND parent);
  void (*validate_filename)(tchar_t* name);
  int (*RegisterPluginCallback)(HMODULE plugin, PluginCallback callback);
};

// Signature of every exported plug-in function.
typedef void (*PluginFunction)(HWND parent, int string_size, tchar_t* variables, stack_t** stacktop,
                               extra_parameters* extra);

// Wide text (UTF-32 here) as the installer's UTF-16 units; a code point
// outside Unicode becomes U+FFFD.
inline std::u16string ToInstallerText(const std::wstring& text) {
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

// At most `size` units up to the first zero, as wide text.
inline std::wstring FromInstallerText(const char16_t* units, size_t size) {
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

}  // namespace nsis

// Exports of a plug-in: C linkage, visible from the shared library.
#define NSIS_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
