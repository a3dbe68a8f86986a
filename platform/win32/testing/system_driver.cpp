/*
 * Scopes that point the current user's registry at a file and replace the reported OS identity,
 * each undoing its change on destruction.
 */
#include "win32/testing/system_driver.h"

#include "win32/registry.h"
#include "win32/registry_file.h"

namespace win32::testing {

RegistryFileScope::RegistryFileScope(const std::string& path) { registry_internal::UseFile(path); }
RegistryFileScope::~RegistryFileScope() { registry_internal::UseFile(""); }

// The identity in force before the scope is kept and put back at the end, so these scopes nest,
// unlike the registry scope, whose destructor passes an empty path.
OsIdentityScope::OsIdentityScope(const OsIdentity& identity) : previous_(os_internal::GetIdentity()) {
  os_internal::SetIdentity(identity);
}
OsIdentityScope::~OsIdentityScope() { os_internal::SetIdentity(previous_); }

}  // namespace win32::testing
