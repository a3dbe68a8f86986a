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
