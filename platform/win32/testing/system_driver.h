// Test driver: the registry file and the Windows that the program runs on.
#pragma once

#include <string>

#include "win32/version.h"

namespace win32::testing {

// The current user's hive lives in this file while the scope lives.
class RegistryFileScope {
 public:
  explicit RegistryFileScope(const std::string& path);
  ~RegistryFileScope();
  RegistryFileScope(const RegistryFileScope&) = delete;
  RegistryFileScope& operator=(const RegistryFileScope&) = delete;
};

// VerifyVersionInfoW and IsWow64Process report this system while the scope lives.
class OsIdentityScope {
 public:
  explicit OsIdentityScope(const OsIdentity& identity);
  ~OsIdentityScope();
  OsIdentityScope(const OsIdentityScope&) = delete;
  OsIdentityScope& operator=(const OsIdentityScope&) = delete;

 private:
  OsIdentity previous_;
};

}  // namespace win32::testing
