/*
 * Tests the path helpers and folder operations inside a temporary directory. Paths split at either
 * backslash or slash, and joins add a single separator. The module directory and the folder above
 * it are read under a faked executable path. The file also covers recursive creation, copying and
 * deletion. Deletion cases cover a missing folder, no recursion, read-only files, dot names, links
 * and a file held open.
 */
#include "base/common/PathUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

using win32::testing::TempDir;

// lstat reports a link itself, so a removed link reads as missing even while its target remains.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(PathHelpers, SplitAtEitherSeparator) {
  struct Case {
    const wchar_t* path;
    const wchar_t* last;
    const wchar_t* parent;
    const wchar_t* upper;
  } cases[] = {
      {L"C:\\a\\b", L"b", L"C:\\a\\", L"C:\\a\\"},
      {L"C:\\a\\b\\", L"", L"C:\\a\\b\\", L"C:\\a\\"},
      {L"b", L"", L"", L""},
      {L"C:/a/b", L"b", L"C:/a/", L"C:/a/"},
      {L"/opt/zel/1.7.5.1/", L"", L"/opt/zel/1.7.5.1/", L"/opt/zel/"},
      {L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetLastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(GetParentDirectory(c.path), c.parent) << c.path;
    EXPECT_EQ(GetUpperDirectory(c.path), c.upper) << c.path;
  }
}

TEST(PathHelpers, JoinPathAddsOneSeparator) {
  // Without a trailing separator a slash is added, even after backslashes. An empty base gives an
  // empty result rather than the bare name.
  EXPECT_EQ(JoinPath(L"C:\\a", L"b"), L"C:\\a/b");
  EXPECT_EQ(JoinPath(L"C:\\a\\", L"b"), L"C:\\a\\b");
  EXPECT_EQ(JoinPath(L"/a", L"b"), L"/a/b");
  EXPECT_EQ(JoinPath(L"/a/", L"b"), L"/a/b");
  EXPECT_EQ(JoinPath(L"", L"b"), L"");
  EXPECT_EQ(JoinPath(L"/a", L"b/c"), L"/a/b/c");  // name is taken as it is
}

TEST(PathHelpers, ModuleDirectoryAndTheFolderAboveIt) {
  TempDir dir;
  dir.WriteFile("install/ZELClient", "");
  dir.WriteFile("install/1.7.5.1/Client", "");
  win32::testing::ExecutablePathScope exe(dir.WPath("install/1.7.5.1/Client"));
  EXPECT_EQ(GetModuleDirectory(), dir.WPath("install/1.7.5.1/"));
  EXPECT_EQ(FindInExeParentDir(L"ZELClient"), dir.WPath("install/ZELClient"));
  EXPECT_EQ(FindInExeParentDir(L"1.7.5.1"), dir.WPath("install/1.7.5.1"));  // folders count too
  EXPECT_EQ(FindInExeParentDir(L"missing"), L"");
}

TEST(PathHelpers, TooLongModulePathGivesEmpty) {
  // With 300 characters in one folder name, both helpers give up and return an empty string.
  win32::testing::ExecutablePathScope exe(L"/" + std::wstring(300, L'x') + L"/Client");
  EXPECT_EQ(GetModuleDirectory(), L"");
  EXPECT_EQ(FindInExeParentDir(L"ZELClient"), L"");
}

TEST(CreateDirectoryRecursive, MakesEveryMissingFolder) {
  TempDir dir;
  // A trailing slash and a path that already exists both succeed. A path under a file fails, and
  // so does a bare relative name.
  EXPECT_TRUE(CreateDirectoryRecursive(dir.WPath("a/b/c")));
  EXPECT_TRUE(Exists(dir.Path("a/b/c")));
  EXPECT_TRUE(CreateDirectoryRecursive(dir.WPath("a/b/c/")));
  dir.WriteFile("file", "x");
  EXPECT_TRUE(CreateDirectoryRecursive(dir.WPath("file")));  // something exists there
  EXPECT_FALSE(CreateDirectoryRecursive(dir.WPath("file/sub")));
  EXPECT_FALSE(CreateDirectoryRecursive(L"a"));
}

TEST(CopyFolder, CopiesTheFolderUnderTheNewName) {
  TempDir dir;
  dir.WriteFile("log/a.log", "A");
  dir.WriteFile("log/sub/b.log", "B");
  EXPECT_TRUE(CopyFolder(dir.WPath("log"), dir.WPath("copy")));
  EXPECT_EQ(win32::testing::ReadFileText(dir.Path("copy/a.log")), "A");
  EXPECT_EQ(win32::testing::ReadFileText(dir.Path("copy/sub/b.log")), "B");
  // A missing source folder makes the copy fail.
  EXPECT_FALSE(CopyFolder(dir.WPath("missing"), dir.WPath("other")));
}

class DeleteDirectoryTest : public ::testing::Test {
 protected:
  TempDir dir;
};

// Zero is the success code, and it is also returned when there is nothing to delete.
TEST_F(DeleteDirectoryTest, MissingFolderIsNotAnError) { EXPECT_EQ(DeleteDirectory(dir.WPath("missing"), true), 0u); }

TEST_F(DeleteDirectoryTest, WithoutRecursionKeepsSubFoldersAndTheFolder) {
  dir.WriteFile("d/file", "x");
  dir.WriteFile("d/sub/inner", "x");
  // Without recursion only the files directly inside d go. The call still returns 0 while sub and
  // d remain.
  EXPECT_EQ(DeleteDirectory(dir.WPath("d"), false), 0u);
  EXPECT_FALSE(Exists(dir.Path("d/file")));
  EXPECT_TRUE(Exists(dir.Path("d/sub/inner")));
}

TEST_F(DeleteDirectoryTest, RecursionDeletesEverythingButDotNames) {
  dir.WriteFile("d/file", "x");
  const std::string read_only = dir.WriteFile("d/sub/read-only", "x");
  ::chmod(read_only.c_str(), 0444);
  EXPECT_EQ(DeleteDirectory(dir.WPath("d"), true), 0u);
  EXPECT_FALSE(Exists(dir.Path("d")));

  dir.WriteFile("e/.hidden", "x");
  dir.WriteFile("e/visible", "x");
  // Names starting with a dot are skipped, so the folder cannot be removed and a nonzero code
  // comes back, yet visible files are already gone.
  EXPECT_NE(DeleteDirectory(dir.WPath("e"), true), 0u);  // the folder is not empty
  EXPECT_TRUE(Exists(dir.Path("e/.hidden")));
  EXPECT_FALSE(Exists(dir.Path("e/visible")));
}

TEST_F(DeleteDirectoryTest, SymbolicLinksGoWithoutTheirTargets) {
  dir.WriteFile("outside/keep", "x");
  dir.MakeDir("d");
  ASSERT_EQ(::symlink(dir.Path("outside").c_str(), dir.Path("d/dir-link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("outside/keep").c_str(), dir.Path("d/file-link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("outside").c_str(), dir.Path("top-link").c_str()), 0);
  // Links inside d, and a link given as the top path, are removed as links; neither call follows
  // them to the outside folder.
  EXPECT_EQ(DeleteDirectory(dir.WPath("d"), true), 0u);
  EXPECT_EQ(DeleteDirectory(dir.WPath("top-link"), true), 0u);
  EXPECT_FALSE(Exists(dir.Path("d")));
  EXPECT_FALSE(Exists(dir.Path("top-link")));
  EXPECT_TRUE(Exists(dir.Path("outside/keep")));
}

TEST_F(DeleteDirectoryTest, FileHeldOpenStopsWithSharingViolation) {
  dir.WriteFile("d/a", "x");
  dir.WriteFile("d/b", "x");
  // Sharing only reads blocks deleting d/a, and the error code is returned as the DWORD result.
  HANDLE held = CreateFileW(dir.WPath("d/a").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(DeleteDirectory(dir.WPath("d"), true), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Exists(dir.Path("d/a")));
  EXPECT_TRUE(Exists(dir.Path("d/b")));  // the first failure ends the walk
  CloseHandle(held);
  // Once the handle is closed, a second call removes what is left and returns 0.
  EXPECT_EQ(DeleteDirectory(dir.WPath("d"), true), 0u);
}

}  // namespace
