/*
 * Tests the module and OS-identity layer: the version resource stamped into the running test
 * program, files that lack one, executable-path truncation, kernel32 lookup and its exports, a
 * registered in-process module with reference counts, and VerifyVersionInfoW. ReadFileVersion
 * walks the usual size, read and query sequence and leaves GetLastError for callers to check after
 * a failure. Scope objects from the testing drivers change the reported executable path, the OS
 * identity, or which modules and exports are visible, only while they live.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/module_table.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/system_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

std::wstring OwnPath() {
  wchar_t path[4096];
  // With a null module, the returned count is the path length without the terminator, so it sizes
  // the string exactly.
  const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
  return std::wstring(path, n);
}

bool ReadFileVersion(const std::wstring& path, std::wstring* version) {
  // Starts at 1 so that the check proves the call writes 0 to it.
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  // A size of 0 means there is no version data. The call's error stays in GetLastError for the
  // caller.
  if (size == 0) return false;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return false;
  LPVOID text = nullptr;
  UINT length = 0;
  // Only this exact language block is looked up, and the query fails if the block is absent.
  if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\080404b0\\FileVersion", &text, &length)) return false;
  *version = static_cast<const wchar_t*>(text);
  // The reported length counts the terminating null, so it is one more than the string's size.
  EXPECT_EQ(length, version->size() + 1);
  return true;
}

TEST(VersionResource, BuiltFilesCarryTheirStampedVersion) {
  std::wstring version;
  ASSERT_TRUE(ReadFileVersion(OwnPath(), &version));
  EXPECT_EQ(version, L"2.3.4.5");

  // A null handle pointer is accepted.
  DWORD size = GetFileVersionInfoSizeW(OwnPath().c_str(), nullptr);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(OwnPath().c_str(), 0, size, data.data()));
  LPVOID text = nullptr;
  UINT length = 0;
  // The same file has no FileVersion under the other block.
  EXPECT_FALSE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904b0\\FileVersion", &text, &length));
  // A buffer one byte smaller than the reported size is refused.
  EXPECT_FALSE(GetFileVersionInfoW(OwnPath().c_str(), 0, size - 1, data.data()));
}

TEST(VersionResource, OtherFilesHaveNone) {
  win32::testing::TempDir dir;
  // The length is given explicitly so the embedded bytes are kept. The case then appends 20 bytes
  // of 0xff.
  const std::string elf_header("\x7f" "ELF\x02\x01\x01", 7);
  struct Case {
    const char* name;
    std::string content;
    DWORD error;
  } cases[] = {
      {"text", "hello", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"truncated-elf", elf_header + std::string(20, '\xff'), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"empty", "", ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  std::wstring version;
  for (const auto& c : cases) {
    dir.WriteFile(c.name, c.content);
    EXPECT_FALSE(ReadFileVersion(dir.WPath(c.name), &version)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // A missing file gives ERROR_FILE_NOT_FOUND rather than a missing-resource error.
  EXPECT_FALSE(ReadFileVersion(dir.WPath("missing"), &version));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(ReadFileVersion(L"/bin/sh", &version));  // a program the build did not make
}

TEST(Modules, ExecutablePathTruncatesLikeWindows) {
  // The path has 23 characters. With 32 slots it fits with its null, so the call returns 23. With
  // 10 slots, 9 characters and a null are copied, and the call returns the full size of 10.
  win32::testing::ExecutablePathScope exe(L"/opt/zel/1.7.5.1/Client");
  wchar_t buffer[32];
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 32), 23u);
  EXPECT_STREQ(buffer, L"/opt/zel/1.7.5.1/Client");
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 10), 10u);  // the full size means truncated
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(buffer, L"/opt/zel/");
}

TEST(Modules, Kernel32IsLoadedAndReportsWow64) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32");
  ASSERT_NE(kernel32, nullptr);
  // Lookup ignores case and the .DLL suffix.
  EXPECT_EQ(GetModuleHandleW(L"KERNEL32.DLL"), kernel32);
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto is_wow64 = reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel32, "IsWow64Process"));
  ASSERT_NE(is_wow64, nullptr);
  BOOL wow64 = FALSE;
  EXPECT_TRUE(is_wow64(nullptr, &wow64));
  EXPECT_TRUE(wow64);  // a 32-bit program on 64-bit Windows
  win32::OsIdentity os;
  // While the scope lives, the same function reports that the host is not 64-bit.
  os.host_64_bit = false;
  win32::testing::OsIdentityScope scope(os);
  EXPECT_TRUE(is_wow64(nullptr, &wow64));
  EXPECT_FALSE(wow64);

  EXPECT_EQ(GetProcAddress(kernel32, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  {
    win32::testing::HiddenExportScope hidden(L"kernel32", "IsWow64Process");
    EXPECT_EQ(GetProcAddress(kernel32, "IsWow64Process"), nullptr);
  }
  // Hiding the module makes name lookup fail with ERROR_MOD_NOT_FOUND.
  win32::testing::HiddenModuleScope hidden(L"kernel32");
  EXPECT_EQ(GetModuleHandleW(L"kernel32"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, RegisteredModuleLoadsByNameAndCountsReferences) {
  // Static, because a static member function of a local struct cannot capture, but it can use a
  // static local.
  static int calls = 0;
  struct Local {
    static void WINAPI Touch() { ++calls; }
  };
  // Registering does not load the module; GetModuleHandleW finds it only after LoadLibraryW.
  win32::RegisterModule(L"Probe.dll", {{"Touch", win32::ExportOf(&Local::Touch)}});
  EXPECT_EQ(GetModuleHandleW(L"Probe.dll"), nullptr);  // not loaded yet
  // Loading by a full path whose file name differs in case finds the registered module.
  HMODULE first = LoadLibraryW(L"/opt/zel/1.7.5.1/probe.dll");
  ASSERT_NE(first, nullptr);
  // Loading by the bare base name returns the same handle and adds a second reference.
  EXPECT_EQ(LoadLibraryW(L"Probe"), first);
  reinterpret_cast<void(WINAPI*)()>(GetProcAddress(first, "Touch"))();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(L"probe.dll"), first);  // one reference left
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(L"probe.dll"), nullptr);
  // After the last reference is freed, the handle's exports are gone and a further FreeLibrary
  // fails.
  EXPECT_EQ(GetProcAddress(first, "Touch"), nullptr);
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(LoadLibraryW(L"Missing.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

bool Verify(DWORD type, BYTE condition, const OSVERSIONINFOEXW& info) {
  // Copied because VerifyVersionInfoW takes a non-const pointer. The mask holds one condition, for
  // the tested field only.
  OSVERSIONINFOEXW copy = info;
  return VerifyVersionInfoW(&copy, type, VerSetConditionMask(0, type, condition));
}

TEST(OsVersion, VerifyComparesEachFieldWithTheConfiguredSystem) {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = 10;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  info.wProductType = VER_NT_WORKSTATION;
  // These equalities show that the configured system is major 10, minor 0, service pack 0, NT
  // workstation.
  EXPECT_TRUE(Verify(VER_MAJORVERSION, VER_EQUAL, info));
  EXPECT_TRUE(Verify(VER_MINORVERSION, VER_EQUAL, info));
  EXPECT_TRUE(Verify(VER_SERVICEPACKMAJOR, VER_EQUAL, info));
  EXPECT_TRUE(Verify(VER_PLATFORMID, VER_EQUAL, info));
  EXPECT_TRUE(Verify(VER_PRODUCT_TYPE, VER_EQUAL, info));
  // Against 6, the system's 10 fails EQUAL with ERROR_OLD_WIN_VERSION and passes GREATER.
  info.dwMajorVersion = 6;
  EXPECT_FALSE(Verify(VER_MAJORVERSION, VER_EQUAL, info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
  EXPECT_TRUE(Verify(VER_MAJORVERSION, VER_GREATER, info));

  win32::OsIdentity xp;
  xp.major = 5, xp.minor = 1, xp.service_pack_major = 3;
  // While the scope lives, the system reports 5.1 with service pack 3.
  win32::testing::OsIdentityScope scope(xp);
  info.dwMajorVersion = 5, info.dwMinorVersion = 1, info.wServicePackMajor = 3;
  const ULONGLONG mask = VerSetConditionMask(
      VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL), VER_MINORVERSION, VER_EQUAL),
      VER_SERVICEPACKMAJOR, VER_EQUAL);
  EXPECT_TRUE(VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask));
  // A tested field without a condition is a bad argument.
  EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_BUILDNUMBER, mask));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
}

}  // namespace
