/*
 * Tests registry keys and values under HKEY_CURRENT_USER, kept in a hive file inside a temporary
 * directory that RegistryFileScope sets up for each test. Keys are created or opened by path,
 * values are written with RegSetValueExW and read back with RegQueryValueExW or RegGetValueW. Key
 * and value names match without regard to case, and access follows the rights a key was opened
 * with. The hive file's text shows what has been written. RegGetValueW's type filter, its
 * expansion of environment variables and its terminating of strings are checked case by case.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "win32/testing/system_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // Gives a wide string's bytes to RegSetValueExW; Size counts them with the terminator, so L"v"
  // takes (1 + 1) * sizeof(wchar_t) bytes.
  static const BYTE* Bytes(const wchar_t* text) { return reinterpret_cast<const BYTE*>(text); }
  static DWORD Size(const wchar_t* text) { return static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t)); }

  win32::testing::TempDir dir;
  // Declared after dir, so the hive's directory exists when the scope is built.
  win32::testing::RegistryFileScope registry{dir.Path("hive")};
};

TEST_F(RegistryTest, ValuesLastInTheFileAndNamesIgnoreCase) {
  HKEY key;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KestrelZel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const wchar_t* path = L"/opt/zel/ZELClient";
  ASSERT_EQ(RegSetValueExW(key, L"ExePath", 0, REG_SZ, Bytes(path), Size(path)), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed key is no longer a handle, so closing it again gives ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  // The path is given in lowercase and still finds the key written above, as the value name does
  // below.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\kestrelzel", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With no data buffer, the call reports only the type and the size needed.
  ASSERT_EQ(RegQueryValueExW(key, L"exepath", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, Size(path));
  wchar_t small[4];
  DWORD small_size = sizeof small;
  // A four-unit buffer is too small for the path, so the call returns ERROR_MORE_DATA and sets
  // small_size to the full size.
  EXPECT_EQ(RegQueryValueExW(key, L"ExePath", nullptr, &type, reinterpret_cast<LPBYTE>(small), &small_size),
            ERROR_MORE_DATA);
  EXPECT_EQ(small_size, Size(path));
  wchar_t buffer[64] = {};
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExW(key, L"ExePath", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, path);
  // Opened for reading only.
  EXPECT_EQ(RegSetValueExW(key, L"x", 0, REG_SZ, Bytes(path), Size(path)), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(key, L"ExePath"), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  // The hive file holds the key's name, so the write has reached the file.
  EXPECT_NE(win32::testing::ReadFileText(dir.Path("hive")).find("KestrelZel"), std::string::npos);
}

TEST_F(RegistryTest, MissingKeysAndValues) {
  HKEY key;
  // Opening a key that was never created fails with ERROR_FILE_NOT_FOUND; create, by contrast,
  // makes the key.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Run", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"none", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, L"none"), ERROR_FILE_NOT_FOUND);
  const wchar_t* value = L"v";
  ASSERT_EQ(RegSetValueExW(key, L"v", 0, REG_SZ, Bytes(value), Size(value)), ERROR_SUCCESS);
  // Deleting "V" removes the value written as "v".
  EXPECT_EQ(RegDeleteValueW(key, L"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  DWORD disposition = 0;
  // Creating a key that exists opens it and reports REG_OPENED_EXISTING_KEY, even with only
  // KEY_READ.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Run", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesOfTheRootKeyAreKept) {
  const wchar_t* text = L"root value";
  // Values can be set directly on HKEY_CURRENT_USER without opening a subkey.
  ASSERT_EQ(RegSetValueExW(HKEY_CURRENT_USER, L"AtRoot", 0, REG_SZ, Bytes(text), Size(text)), ERROR_SUCCESS);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);  // a later write of another key keeps them too
  wchar_t buffer[32] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, L"atroot", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(buffer, text);
  EXPECT_NE(win32::testing::ReadFileText(dir.Path("hive")).find("AtRoot"), std::string::npos);
  EXPECT_EQ(RegDeleteValueW(HKEY_CURRENT_USER, L"AtRoot"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, L"AtRoot", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, GetValueChecksTypesTerminatesAndExpands) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Sets the variable for the expansion case; it is removed at the end of the test.
  setenv("ZEL_REG_TEST", "/home/u", 1);
  // An unknown variable stays as written, so the expected text keeps %UNKNOWN_ZEL%.
  const wchar_t* expand = L"%ZEL_REG_TEST%/bin %UNKNOWN_ZEL%";
  const wchar_t unterminated[] = {L'a', L'b'};
  RegSetValueExW(key, L"expand", 0, REG_EXPAND_SZ, Bytes(expand), Size(expand));
  // Stored without a terminator: two characters only.
  RegSetValueExW(key, L"raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), sizeof unterminated);
  const DWORD number = 7;
  RegSetValueExW(key, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);

  // Each case asks for one value through a type filter; the reported type, the text and the size
  // are checked only on success.
  struct Case {
    const wchar_t* name;
    DWORD flags;
    LSTATUS status;
    DWORD type;
    std::wstring text;
  } cases[] = {
      {L"expand", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, L"/home/u/bin %UNKNOWN_ZEL%"},
      {L"expand", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ, expand},
      {L"expand", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, L""},
      {L"expand", RRF_RT_REG_SZ | RRF_NOEXPAND, ERROR_UNSUPPORTED_TYPE, 0, L""},
      {L"raw", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, L"ab"},  // terminated on the way out
      {L"number", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0, L""},
      {L"missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0, L""},
  };
  for (const auto& c : cases) {
    wchar_t buffer[64] = {};
    DWORD type = 0, size = sizeof buffer;
    // With only RRF_RT_REG_SZ, an expandable value is expanded and reported as REG_SZ; with
    // RRF_NOEXPAND it comes back as written, as REG_EXPAND_SZ. RRF_RT_REG_EXPAND_SZ without
    // RRF_NOEXPAND is refused as ERROR_INVALID_PARAMETER, and a value whose type is outside the
    // filter gives ERROR_UNSUPPORTED_TYPE.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"K", c.name, c.flags, &type, buffer, &size), c.status) << c.name;
    if (c.status != ERROR_SUCCESS) continue;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(buffer, c.text) << c.name;
    // The size includes the terminator added on the way out, so "ab" reports 3 * sizeof(wchar_t).
    EXPECT_EQ(size, (c.text.size() + 1) * sizeof(wchar_t)) << c.name;
  }
  unsetenv("ZEL_REG_TEST");
}

}  // namespace
