// Settings records of the CEF stand-in. Only the fields the program sets are
// modelled; every field starts at zero or empty, as the platform's do.
#pragma once

#include "include/internal/cef_types.h"

typedef struct _cef_settings_t {
  size_t size;
  int no_sandbox;
  int multi_threaded_message_loop;
  cef_string_t cache_path;
  cef_string_t user_agent;
  cef_string_t locale;
  cef_log_severity_t log_severity;
  int ignore_certificate_errors;
  cef_string_t accept_language_list;
} cef_settings_t;

class CefSettings : public cef_settings_t {
 public:
  CefSettings() : cef_settings_t{} { size = sizeof(cef_settings_t); }
};

class CefPoint : public cef_point_t {
 public:
  CefPoint() : cef_point_t{} {}
  CefPoint(int x, int y) : cef_point_t{x, y} {}
  // (0, 0) counts as no point.
  bool IsEmpty() const { return x <= 0 && y <= 0; }
};

class CefSize : public cef_size_t {
 public:
  CefSize() : cef_size_t{} {}
  CefSize(int w, int h) : cef_size_t{w, h} {}
};

class CefRect : public cef_rect_t {
 public:
  CefRect() : cef_rect_t{} {}
  CefRect(int x, int y, int w, int h) : cef_rect_t{x, y, w, h} {}
};

// Per-browser settings; zero means the default.
typedef struct _cef_browser_settings_t {
  size_t size;
  int windowless_frame_rate;
  cef_string_t default_encoding;
  uint32 background_color;
} cef_browser_settings_t;

class CefBrowserSettings : public cef_browser_settings_t {
 public:
  CefBrowserSettings() : cef_browser_settings_t{} { size = sizeof(cef_browser_settings_t); }
};

// Settings of a request context: an empty cache path keeps its storage in
// memory.
typedef struct _cef_request_context_settings_t {
  size_t size;
  cef_string_t cache_path;
  int persist_session_cookies;
  int persist_user_preferences;
  int ignore_certificate_errors;
  cef_string_t accept_language_list;
} cef_request_context_settings_t;

class CefRequestContextSettings : public cef_request_context_settings_t {
 public:
  CefRequestContextSettings() : cef_request_context_settings_t{} { size = sizeof(cef_request_context_settings_t); }
};

// What a page asked of a popup window; a field counts only when its "Set"
// flag is 1.
typedef struct _cef_popup_features_t {
  int x;
  int xSet;
  int y;
  int ySet;
  int width;
  int widthSet;
  int height;
  int heightSet;
  int menuBarVisible;
  int statusBarVisible;
  int toolBarVisible;
  int scrollbarsVisible;
} cef_popup_features_t;

class CefPopupFeatures : public cef_popup_features_t {
 public:
  CefPopupFeatures() : cef_popup_features_t{} {}
};
