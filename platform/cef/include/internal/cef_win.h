// Windows-specific records of the CEF stand-in.
#pragma once

#include <windows.h>

typedef struct _cef_main_args_t {
  HINSTANCE instance;
} cef_main_args_t;

// Arguments of the process's entry; the command line itself is the
// process's (GetCommandLineW on Windows).
class CefMainArgs : public cef_main_args_t {
 public:
  CefMainArgs() { instance = nullptr; }
  explicit CefMainArgs(HINSTANCE hInstance) { instance = hInstance; }
};
