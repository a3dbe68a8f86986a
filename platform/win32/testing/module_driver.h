// Test driver: the module table and the executable's path.
#pragma once

#include <string>

namespace win32::testing {

// The module is missing (LoadLibraryW and GetModuleHandleW fail) while the scope lives.
class HiddenModuleScope {
 public:
  explicit HiddenModuleScope(std::wstring module);
  ~HiddenModuleScope();
  HiddenModuleScope(const HiddenModuleScope&) = delete;
  HiddenModuleScope& operator=(const HiddenModuleScope&) = delete;

 private:
  std::wstring module_;
};

// The module lacks one export while the scope lives.
class HiddenExportScope {
 public:
  HiddenExportScope(std::wstring module, std::string name);
  ~HiddenExportScope();
  HiddenExportScope(const HiddenExportScope&) = delete;
  HiddenExportScope& operator=(const HiddenExportScope&) = delete;

 private:
  std::wstring module_;
  std::string name_;
};

// GetModuleFileNameW reports this path for the executable while the scope lives.
class ExecutablePathScope {
 public:
  explicit ExecutablePathScope(const std::wstring& path);
  ~ExecutablePathScope();
  ExecutablePathScope(const ExecutablePathScope&) = delete;
  ExecutablePathScope& operator=(const ExecutablePathScope&) = delete;
};

}  // namespace win32::testing
