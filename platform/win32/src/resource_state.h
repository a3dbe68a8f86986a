// Icons handed out by the resource stand-in, for the test driver.
#pragma once

#include <map>
#include <mutex>

#include "win32/base.h"

namespace win32::internal {

struct IconRecord {
  UINT id;  // resource id, 0 for a named resource or a system icon
  bool shared;
};

// The live icons under their lock.
std::map<HICON, IconRecord> LiveIcons();

}  // namespace win32::internal
