// Windows-specific records of the CEF stand-in.
#pragma once

#include <windows.h>

#include "include/internal/cef_string.h"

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

typedef HWND cef_window_handle_t;
typedef HWND CefWindowHandle;

// The native window a browser is made in.
typedef struct _cef_window_info_t {
  DWORD ex_style;
  cef_string_t window_name;
  DWORD style;
  int x;
  int y;
  int width;
  int height;
  cef_window_handle_t parent_window;
  HMENU menu;
  int windowless_rendering_enabled;
  // The browser's own window, once made.
  cef_window_handle_t window;
} cef_window_info_t;

class CefWindowInfo : public cef_window_info_t {
 public:
  CefWindowInfo() : cef_window_info_t{} {}

  // A visible child of `parent` at the rectangle.
  void SetAsChild(CefWindowHandle parent, RECT windowRect) {
    style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    parent_window = parent;
    x = windowRect.left;
    y = windowRect.top;
    width = windowRect.right - windowRect.left;
    height = windowRect.bottom - windowRect.top;
  }
  // A visible top-level window at the system's default place, owned by `parent`.
  void SetAsPopup(CefWindowHandle parent, const CefString& name) {
    style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    parent_window = parent;
    x = y = width = height = CW_USEDEFAULT;
    CefString text(&window_name);
    text = name;
  }
};
