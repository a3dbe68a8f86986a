/*
 * Tests the shell path helpers, the lookup of the local application data folder, and folder copies
 * through SHFileOperationW. Scope objects from the testing drivers set an environment variable or
 * an injected copy failure for one block and undo it when the block ends. Each test makes its own
 * TempDir, so the paths it creates never collide with another test's. The Copy helper builds the
 * double-null-terminated lists that SHFileOperationW reads, and every copy test goes through it.
 */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

#include "win32/testing/env_driver.h"
#include "win32/testing/shell_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

using win32::testing::ReadFileText;
using win32::testing::EnvScope;
using win32::testing::TempDir;

// The file name starts after the last separator, whether that is '/' or '\\', unless the separator
// is at the end, so "/a/b/" gives "b/". The extension starts at the last dot of the file name, so
// a dot in a folder name, as in "/a.d/noext", gives an empty extension.
TEST(ShellPaths, FileNameAndExtension) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* extension;
  } cases[] = {
      {L"/a/b/file.tar.gz", L"file.tar.gz", L".gz"}, {L"C:\\a\\b.txt", L"b.txt", L".txt"},
      {L"/a.d/noext", L"noext", L""},                {L"name", L"name", L""},
      {L"/a/b/", L"b/", L""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(PathFindFileNameW(c.path), c.name) << c.path;
    EXPECT_STREQ(PathFindExtensionW(c.path), c.extension) << c.path;
  }
  EXPECT_STREQ(PathFindExtensionA("/x/y.zip"), ".zip");
}

TEST(ShellFolders, LocalAppDataFollowsXdgDataHome) {
  TempDir dir;
  wchar_t path[MAX_PATH];
  {
    // XDG_DATA_HOME is used exactly as given, and the folder is created if it is missing.
    EnvScope data("XDG_DATA_HOME", dir.Path("data").c_str());
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(path, dir.WPath("data"));
    EXPECT_TRUE(PathFileExistsW(path));  // made like a profile's folder
  }
  {
    // When XDG_DATA_HOME is unset, the result falls back to HOME followed by ".local/share".
    EnvScope data("XDG_DATA_HOME", nullptr);
    EnvScope home("HOME", dir.path().c_str());
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(path, dir.WPath(".local/share"));
  }
  {
    dir.WriteFile("file", "x");
    EnvScope data("XDG_DATA_HOME", dir.Path("file/data").c_str());
    // A path below a regular file cannot be created, so the lookup fails with E_FAIL.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
  }
  // Only CSIDL_LOCAL_APPDATA is served; the id 0x0005 is refused with E_INVALIDARG.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
}

// pFrom and pTo are lists in which each name ends with a null and a further null ends the list.
// The appended L'\0' and the terminator from c_str() give the two nulls. The flags turn off every
// prompt so the call never waits on user input. The result is 0 on success.
int Copy(const std::wstring& from, const std::wstring& to) {
  const std::wstring from_list = from + L'\0';
  const std::wstring to_list = to + L'\0';
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_COPY;
  op.pFrom = from_list.c_str();
  op.pTo = to_list.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  return SHFileOperationW(&op);
}

TEST(ShellCopy, DestinationThatDoesNotExistTakesTheSourcesPlace) {
  TempDir dir;
  dir.WriteFile("log/a.log", "A");
  dir.WriteFile("log/sub/b.log", "B");
  win32::testing::SetLastWriteTime(dir.Path("log/a.log"), 1546300800);
  ASSERT_EQ(Copy(dir.WPath("log"), dir.WPath("copy")), 0);
  EXPECT_EQ(ReadFileText(dir.Path("copy/a.log")), "A");
  EXPECT_EQ(ReadFileText(dir.Path("copy/sub/b.log")), "B");
  WIN32_FIND_DATAW data;
  FindClose(FindFirstFileW(dir.WPath("copy/a.log").c_str(), &data));
  // FILETIME counts 100 ns steps from 1601, so the value is (1546300800 + 11644473600) × 10^7 =
  // 131907744000000000. Only the high 32 bits are compared.
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 131907744000000000ULL >> 32);

  // An existing folder receives the source under its own name.
  ASSERT_EQ(Copy(dir.WPath("log"), dir.WPath("copy")), 0);
  EXPECT_EQ(ReadFileText(dir.Path("copy/log/a.log")), "A");

  EXPECT_EQ(Copy(dir.WPath("missing"), dir.WPath("x")), ERROR_FILE_NOT_FOUND);
  // A destination inside the source gives DE_DESTSUBTREE, and a wildcard source copies only the
  // files that match.
  EXPECT_EQ(Copy(dir.WPath("log"), dir.WPath("log/inner")), DE_DESTSUBTREE);
  EXPECT_EQ(Copy(dir.WPath("log/*.log"), dir.WPath("logs")), 0);
  EXPECT_EQ(ReadFileText(dir.Path("logs/a.log")), "A");
}

// The driver's failure leaves the files copied before it, as a broken copy does.
TEST(ShellCopy, DriverFailureAfterSomeFilesLeavesThemCopied) {
  TempDir dir;
  dir.WriteFile("log/a.log", "A");
  dir.WriteFile("log/b.log", "B");
  dir.WriteFile("log/c.log", "C");
  {
    // With this scope active, the test expects exactly two of the three files to arrive before the
    // copy fails with ERROR_WRITE_FAULT. Later copies keep failing until the scope ends.
    win32::testing::CopyFailureScope failure(2);
    EXPECT_EQ(Copy(dir.WPath("log"), dir.WPath("copy")), ERROR_WRITE_FAULT);
    int copied = 0;
    for (const char* name : {"a.log", "b.log", "c.log"}) copied += PathFileExistsW(dir.WPath(std::string("copy/") + name).c_str());
    EXPECT_EQ(copied, 2);
    EXPECT_EQ(Copy(dir.WPath("log"), dir.WPath("again")), ERROR_WRITE_FAULT);  // it stays broken
  }
  EXPECT_EQ(Copy(dir.WPath("log"), dir.WPath("fine")), 0);
  EXPECT_EQ(ReadFileText(dir.Path("fine/c.log")), "C");
}

}  // namespace
