// What the stand-in records for the test driver: calls that have no visible
// effect of their own.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "include/cef_app.h"

namespace cef_internal {

struct Delivery {
  CefProcessId target;
  int browser_id;
  std::string name;
  std::string arguments_json;
};

struct Records {
  std::optional<CefSettings> settings;
  int cookie_manager_requests = 0;
  std::vector<Delivery> deliveries;
  std::map<int, int> pastes;  // by browser
};

extern std::mutex g_records_mutex;
extern Records g_records;

// Runs `f` on the records under their lock.
template <class F>
auto WithRecords(F&& f) {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  return f(g_records);
}

}  // namespace cef_internal
