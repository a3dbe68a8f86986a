/*
 * Maps a page function's name and browser id to the function and the V8 context it was registered
 * in, so it can be found per browser and dropped with its context.
 */
#include "renderer/JsFunctionRegistry.h"

bool JsFunctionRegistry::Insert(const std::string& name, int browser_id, CefRefPtr<CefV8Context> context,
                                CefRefPtr<CefV8Value> function) {
  // emplace never overwrites, so the first registration under a key wins.
  return entries_.emplace(Key(name, browser_id), Entry{context, function}).second;
}

const JsFunctionRegistry::Entry* JsFunctionRegistry::Find(const std::string& name, int browser_id) const {
  auto it = entries_.find(Key(name, browser_id));
  return it == entries_.end() ? nullptr : &it->second;
}

void JsFunctionRegistry::EraseContext(CefRefPtr<CefV8Context> context,
                                      const std::function<void(const Key&)>& erased) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // erase returns the next iterator, which keeps the loop valid while removing.
    if (it->second.context->IsSame(context)) {
      erased(it->first);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}
