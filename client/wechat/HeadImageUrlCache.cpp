#include "wechat/HeadImageUrlCache.h"

#include <map>

namespace {

// Keys ordered by CEF string comparison (UTF-16 code units); used on the
// user-interface thread only.
std::map<CefString, CefString>& Entries() {
  static std::map<CefString, CefString> entries;
  return entries;
}

}  // namespace

CefString HeadImageUrlCache::Get(const CefString& key) {
  const auto found = Entries().find(key);
  return found == Entries().end() ? CefString() : found->second;
}

void HeadImageUrlCache::Put(const CefString& key, const CefString& value) {
  if (key.empty() || value.empty()) return;
  Entries()[key] = value;
}
