#include "win32/testing/resource_driver.h"

#include "win32/src/resource_state.h"

namespace win32::testing {

IconInfo DescribeIcon(HICON icon) {
  const auto icons = internal::LiveIcons();
  auto it = icons.find(icon);
  return it == icons.end() ? IconInfo{false, 0, false} : IconInfo{true, it->second.id, it->second.shared};
}

size_t OwnedIconCount() {
  size_t count = 0;
  for (const auto& [icon, record] : internal::LiveIcons()) count += record.shared ? 0 : 1;
  return count;
}

}  // namespace win32::testing
