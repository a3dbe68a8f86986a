// NSIS plug-in interface of a Unicode installer on Windows, as the installer
// documents it: what a plug-in DLL receives. The Linux build uses the
// stand-in's header of the same name (../include), whose names in namespace
// nsis this header gives too, so that one plug-in source serves both.
#pragma once

#include <windows.h>

#include <string>

// One entry of the installer's string stack, a GlobalAlloc block whose text
// runs on to string_size characters.
typedef struct _stack_t {
  struct _stack_t* next;
  TCHAR text[1];
} stack_t;

// Index of each installer variable in the variables block (string_size characters each).
enum {
  INST_0,        // $0 .. $9
  INST_1,
  INST_2,
  INST_3,
  INST_4,
  INST_5,
  INST_6,
  INST_7,
  INST_8,
  INST_9,
  INST_R0,       // $R0 .. $R9
  INST_R1,
  INST_R2,
  INST_R3,
  INST_R4,
  INST_R5,
  INST_R6,
  INST_R7,
  INST_R8,
  INST_R9,
  INST_CMDLINE,  // 20
  INST_INSTDIR,  // 21
  INST_OUTDIR,
  INST_EXEDIR,
  INST_LANG,
};

// The installer's execution flags; plug-ins here do not read them.
typedef struct exec_flags_t exec_flags_t;

// The installer's own calls use the standard calling convention.
#define NSISCALL __stdcall

typedef UINT_PTR (*NSISPLUGINCALLBACK)(int message);

// Services of the installer for the plug-in.
typedef struct {
  exec_flags_t* exec_flags;
  int(NSISCALL* ExecuteCodeSegment)(int position, HWND parent);
  void(NSISCALL* validate_filename)(LPTSTR name);
  int(NSISCALL* RegisterPluginCallback)(HMODULE plugin, NSISPLUGINCALLBACK callback);
} extra_parameters;

namespace nsis {

using ::extra_parameters;
using ::stack_t;
typedef TCHAR tchar_t;
constexpr int INST_INSTDIR = ::INST_INSTDIR;
constexpr int INST_VARIABLE_COUNT = ::INST_LANG + 1;

// Every exported plug-in function: C linkage, C calling convention.
typedef void (*PluginFunction)(HWND parent, int string_size, tchar_t* variables, stack_t** stacktop,
                               extra_parameters* extra);

// The installer's text is the system's wide text.
inline std::wstring ToInstallerText(const std::wstring& text) { return text; }
// At most `size` characters up to the first zero.
inline std::wstring FromInstallerText(const tchar_t* units, size_t size) {
  size_t n = 0;
  while (n < size && units[n]) ++n;
  return std::wstring(units, n);
}

}  // namespace nsis

// Exports of a plug-in: C linkage, exported from the DLL.
#define NSIS_PLUGIN_EXPORT extern "C" __declspec(dllexport)
