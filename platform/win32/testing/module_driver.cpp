/*
 * Each scope sets one module-table test setting in its constructor and undoes it in its
 * destructor, keeping the names needed for the undo. Undo means hidden false or an empty path, not
 * the earlier value, so nested scopes on the same module, export or path are undone when the inner
 * one ends.
 */
#include "win32/testing/module_driver.h"

#include "win32/module_table.h"

namespace win32::testing {

HiddenModuleScope::HiddenModuleScope(std::wstring module) : module_(std::move(module)) {
  module_internal::SetModuleHidden(module_, true);
}
HiddenModuleScope::~HiddenModuleScope() { module_internal::SetModuleHidden(module_, false); }

HiddenExportScope::HiddenExportScope(std::wstring module, std::string name)
    : module_(std::move(module)), name_(std::move(name)) {
  module_internal::SetExportHidden(module_, name_, true);
}
HiddenExportScope::~HiddenExportScope() { module_internal::SetExportHidden(module_, name_, false); }

ExecutablePathScope::ExecutablePathScope(const std::wstring& path) { module_internal::SetExecutablePath(path); }
ExecutablePathScope::~ExecutablePathScope() { module_internal::SetExecutablePath(L""); }

}  // namespace win32::testing
