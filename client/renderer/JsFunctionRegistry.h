// Page functions that a page registered by name, per browser.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "include/cef_v8.h"

class JsFunctionRegistry {
 public:
  // Function name (UTF-8, as the page gave it) and browser id.
  typedef std::pair<std::string, int> Key;
  struct Entry {
    CefRefPtr<CefV8Context> context;  // where the function was registered
    CefRefPtr<CefV8Value> function;
  };

  // An existing entry under the key stays; false then.
  bool Insert(const std::string& name, int browser_id, CefRefPtr<CefV8Context> context,
              CefRefPtr<CefV8Value> function);
  // Null when nothing is registered under the key.
  const Entry* Find(const std::string& name, int browser_id) const;
  // Erases every entry of the context; `erased` hears each one first.
  void EraseContext(CefRefPtr<CefV8Context> context, const std::function<void(const Key&)>& erased);

  size_t size() const { return entries_.size(); }

 private:
  std::map<Key, Entry> entries_;
};
