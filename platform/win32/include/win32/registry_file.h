// The file that holds the stand-in's registry hive (win32/registry.h).
#pragma once

#include <string>

namespace win32::registry_internal {
// The file that holds the hive; empty goes back to the user's one.
void UseFile(const std::string& path);
}  // namespace win32::registry_internal
