// Test driver: which icons the program holds.
#pragma once

#include <cstddef>

#include <windows.h>

namespace win32::testing {

struct IconInfo {
  bool live;         // loaded and not destroyed
  UINT resource_id;  // 0 for a named resource or a system icon
  bool shared;
};
IconInfo DescribeIcon(HICON icon);

// Icons loaded without LR_SHARED and not destroyed yet.
size_t OwnedIconCount();

}  // namespace win32::testing
