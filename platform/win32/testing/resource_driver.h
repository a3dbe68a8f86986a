// Test driver: which icons the program holds.
#pragma once

#include <cstddef>
#include <string>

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

// While it lives, a resource of the module's table (null: the program) is
// missing (FindResourceW fails) or has no bytes (SizeofResource 0, strings
// empty); then it is as before. Nothing changes for a resource the table
// does not have.
class ResourceChangeScope {
 public:
  enum Change { kHidden, kEmpty };
  ResourceChangeScope(LPCWSTR name, LPCWSTR type, Change change, HMODULE module = nullptr);
  ~ResourceChangeScope();
  ResourceChangeScope(const ResourceChangeScope&) = delete;
  ResourceChangeScope& operator=(const ResourceChangeScope&) = delete;

 private:
  HMODULE module_;
  std::wstring name_;  // "#id" for an id
  std::wstring type_;
  int before_;
};

}  // namespace win32::testing
