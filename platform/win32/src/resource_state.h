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

// What the test driver did to a resource of the table.
enum class ResourceChange {
  kNone,
  kHidden,   // not found
  kEmpty,    // found with no bytes
  kMissing,  // (answer only) the table has no such resource
};
// Sets the change of the module's resource; the change it had before.
ResourceChange ChangeResource(HMODULE module, LPCWSTR name, LPCWSTR type, ResourceChange change);

}  // namespace win32::internal
