/*
 * Reads the live icon table and changes one resource of a module's table for a scope. Names and
 * types become key text, such as "#5" for integer resource 5, so the scope keeps its own strings
 * rather than the caller's pointers.
 */
#include "win32/testing/resource_driver.h"

#include "win32/src/resource_state.h"

namespace win32::testing {

IconInfo DescribeIcon(HICON icon) {
  const auto icons = internal::LiveIcons();
  auto it = icons.find(icon);
  // An unknown handle gives live false, id 0 and shared false.
  return it == icons.end() ? IconInfo{false, 0, false} : IconInfo{true, it->second.id, it->second.shared};
}

size_t OwnedIconCount() {
  size_t count = 0;
  // Shared icons are skipped, so only icons the program owns are counted.
  for (const auto& [icon, record] : internal::LiveIcons()) count += record.shared ? 0 : 1;
  return count;
}

namespace {

// "#id" for an id, else the name.
std::wstring KeyText(LPCWSTR text) {
  return IS_INTRESOURCE(text) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(text)) : std::wstring(text);
}

}  // namespace

ResourceChangeScope::ResourceChangeScope(LPCWSTR name, LPCWSTR type, Change change, HMODULE module)
    : module_(module), name_(KeyText(name)), type_(KeyText(type)) {
  // ChangeResource reports the resource's prior state, which is stored as an int for the
  // destructor.
  before_ = static_cast<int>(internal::ChangeResource(
      module_, name_.c_str(), type_.c_str(),
      change == kHidden ? internal::ResourceChange::kHidden : internal::ResourceChange::kEmpty));
}

ResourceChangeScope::~ResourceChangeScope() {
  const auto before = static_cast<internal::ResourceChange>(before_);
  // kMissing means the table lacked the resource, so the constructor changed nothing and nothing
  // is put back.
  if (before != internal::ResourceChange::kMissing) internal::ChangeResource(module_, name_.c_str(), type_.c_str(), before);
}

}  // namespace win32::testing
