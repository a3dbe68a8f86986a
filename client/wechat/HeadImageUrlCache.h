// Uploaded addresses of group senders' head images, shared by every account
// of the process, keyed by the head image's web address.
#pragma once

#include "include/internal/cef_string.h"

class HeadImageUrlCache {
 public:
  // The uploaded address stored for key; empty when there is none.
  static CefString Get(const CefString& key);
  // Stores (or replaces) value under key; an empty key or value changes nothing.
  static void Put(const CefString& key, const CefString& value);
};
