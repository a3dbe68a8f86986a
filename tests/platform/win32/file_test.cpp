/*
 * Checks that the Win32 file API on a POSIX file system gives Windows results and error codes. It
 * covers creating and removing folders and files, the read-only attribute mapped to the owner
 * write bit, symbolic links reported as reparse points, search handles, CreateFileW dispositions,
 * reading and writing, sharing modes and final paths. Each test gets its own TempDir through the
 * FileTest fixture. The fixture's WriteFile and MakeDir lay out entries, and Path and WPath give
 * narrow and wide paths inside the directory. Raw POSIX calls such as chmod, symlink, stat and
 * realpath prepare or inspect the files underneath, so the Win32 answers can be compared against
 * them.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include <string>
#include <vector>

#include "win32/testing/temp_dir.h"

namespace {

using win32::testing::TempDir;

// Returns every name a search yields, in the order the search gives them, or an empty list when
// FindFirstFileW finds nothing. The loop ends when FindNextFileW fails. The check that the last
// error is then ERROR_NO_MORE_FILES tells a finished listing from a broken one.
std::vector<std::wstring> ListNames(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  return names;
}

// True only when stat succeeds and the owner write bit is set, so a missing path counts as not
// writable.
bool OwnerWritable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

class FileTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each test starts with its own directory.
  TempDir dir;
};

TEST_F(FileTest, CreateDirectoryReportsExistingAndMissingParent) {
  EXPECT_TRUE(CreateDirectoryW(dir.WPath("a").c_str(), nullptr));
  struct Case {
    const char* path;
    DWORD error;
  } cases[] = {{"a", ERROR_ALREADY_EXISTS}, {"missing/b", ERROR_PATH_NOT_FOUND}};
  for (const auto& c : cases) {
    // Cleared so that a code left by the previous case cannot pass the check.
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(dir.WPath(c.path).c_str(), nullptr)) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
}

TEST_F(FileTest, DeleteAndRemoveGiveWindowsErrorCodes) {
  dir.WriteFile("file", "x");
  dir.WriteFile("full/inner", "x");
  dir.MakeDir("empty");
  // Mode 0444 clears the owner write bit, which the file functions treat as read-only.
  const std::string read_only = dir.WriteFile("read-only", "x");
  ::chmod(read_only.c_str(), 0444);
  // Each case is a call that must fail, and remove_directory picks RemoveDirectoryW over
  // DeleteFileW. The same missing name is tried with both calls, and the last error is checked for
  // each.
  struct Case {
    const char* name;
    bool remove_directory;
    DWORD error;
  } cases[] = {
      {"nothing", false, ERROR_FILE_NOT_FOUND},
      {"no-folder/file", false, ERROR_PATH_NOT_FOUND},
      {"empty", false, ERROR_ACCESS_DENIED},       // a folder is not a file
      {"read-only", false, ERROR_ACCESS_DENIED},   // read-only files refuse deletion
      {"full", true, ERROR_DIR_NOT_EMPTY},
      {"file", true, ERROR_DIRECTORY},
      {"nothing", true, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    const std::wstring path = dir.WPath(c.name);
    EXPECT_FALSE(c.remove_directory ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // The entries the failing cases touched were real. The plain file and the empty folder go with
  // the matching call, and a deleted file then has no attributes.
  EXPECT_TRUE(DeleteFileW(dir.WPath("file").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(dir.WPath("empty").c_str()));
  EXPECT_EQ(GetFileAttributesW(dir.WPath("file").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileTest, ReadOnlyAttributeIsTheOwnerWriteBit) {
  const std::string file = dir.WriteFile("f", "x");
  const std::wstring path = dir.WPath("f");
  // A plain, writable file reports FILE_ATTRIBUTE_NORMAL alone.
  EXPECT_EQ(GetFileAttributesW(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  // Setting READONLY clears the owner write bit on disk, which stat sees. DeleteFileW then refuses
  // the file until NORMAL puts the bit back.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(OwnerWritable(file));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  // A name that does not exist gives INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND. Once it is
  // a folder, it reports DIRECTORY and nothing else.
  EXPECT_EQ(GetFileAttributesW(dir.WPath("d").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  dir.MakeDir("d");
  EXPECT_EQ(GetFileAttributesW(dir.WPath("d").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(FileTest, SymbolicLinksAreReparsePointsAndNeverFollowed) {
  const std::string target = dir.WriteFile("target/keep", "x");
  ::chmod(target.c_str(), 0644);
  ASSERT_EQ(::symlink(dir.Path("target").c_str(), dir.Path("dir-link").c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), dir.Path("file-link").c_str()), 0);
  // Attributes describe the link, not its target. A link to a folder is DIRECTORY plus
  // REPARSE_POINT; a link to a file is REPARSE_POINT without NORMAL.
  EXPECT_EQ(GetFileAttributesW(dir.WPath("dir-link").c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(GetFileAttributesW(dir.WPath("file-link").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));

  WIN32_FIND_DATAW data;
  // Searching the link's own name, not a wildcard, yields the link's entry. For a reparse point,
  // dwReserved0 holds its tag.
  HANDLE find = FindFirstFileW(dir.WPath("dir-link").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwReserved0, static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK));
  FindClose(find);

  // Setting attributes on a link leaves the target's mode alone.
  EXPECT_TRUE(SetFileAttributesW(dir.WPath("file-link").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(OwnerWritable(target));
  // A folder link goes with RemoveDirectoryW, not DeleteFileW; the target stays.
  EXPECT_FALSE(DeleteFileW(dir.WPath("dir-link").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(dir.WPath("dir-link").c_str()));
  EXPECT_TRUE(DeleteFileW(dir.WPath("file-link").c_str()));
  // The target file survives both link removals unchanged.
  EXPECT_EQ(GetFileAttributesW(dir.WPath("target/keep").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST_F(FileTest, FindListsDotsFirstThenNamesAndMatchesWildcards) {
  dir.WriteFile("b.txt", "12345");
  dir.WriteFile("a.log", "");
  dir.WriteFile("noext", "");
  dir.MakeDir("sub");
  // Dots come first, then the names in order. *.* also matches names without a dot, as on Windows.
  // Matching ignores case, so *.TXT finds b.txt, and ? stands for exactly one character.
  struct Case {
    const char* pattern;
    std::vector<std::wstring> names;
  } cases[] = {
      {"*.*", {L".", L"..", L"a.log", L"b.txt", L"noext", L"sub"}},
      {"*", {L".", L"..", L"a.log", L"b.txt", L"noext", L"sub"}},
      {"*.TXT", {L"b.txt"}},
      {"?.log", {L"a.log"}},
      {"noext", {L"noext"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ListNames(dir.WPath(c.pattern)), c.names) << c.pattern;

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(dir.WPath("b.txt").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // "12345" is five bytes; with no high part, nFileSizeLow holds the whole size.
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(CloseHandle(find));  // a search handle has its own close call
  EXPECT_TRUE(FindClose(find));
  // Once closed, the search handle is invalid, so a second FindClose fails.
  EXPECT_FALSE(FindClose(find));
}

TEST_F(FileTest, FindReportsLastWriteTimeAsFileTime) {
  const std::string file = dir.WriteFile("old", "x");
  win32::testing::SetLastWriteTime(file, 1546300800);  // 2019-01-01 00:00:00 UTC
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(dir.WPath("old").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  // FILETIME counts 100-nanosecond steps from its own epoch, which lies 11644473600 seconds before
  // the Unix epoch: (1546300800 + 11644473600) × 10^7 = 131907744000000000.
  const uint64_t value = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ(value, 131907744000000000ULL);
}

TEST_F(FileTest, FindFailsWithNoMatchOrNoFolder) {
  WIN32_FIND_DATAW data;
  // A pattern that matches nothing in an existing folder gives ERROR_FILE_NOT_FOUND. A missing
  // folder in the path gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(FindFirstFileW(dir.WPath("*.none").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(dir.WPath("missing/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileTest, CreateFileDispositions) {
  const std::wstring path = dir.WPath("f");
  // The cases run in order against one path, and each relies on what the one before left. The file
  // is missing only for the first case; CREATE_NEW then creates it for the rest.
  struct Case {
    DWORD disposition;
    bool exists_before;
    bool opens;
    DWORD error;
  } cases[] = {
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND}, {CREATE_NEW, false, true, ERROR_SUCCESS},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS},        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS},   {OPEN_EXISTING, true, true, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    // exists_before guards that order, so a reordered case fails here rather than on the call.
    ASSERT_EQ(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES, c.exists_before);
    // Share mode 0 does no harm because every opened handle is closed before the next case.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.disposition;
    // Successful OPEN_ALWAYS and CREATE_ALWAYS on an existing file still set ERROR_ALREADY_EXISTS,
    // while other successes set ERROR_SUCCESS. That is why the code is checked after successes
    // too.
    EXPECT_EQ(GetLastError(), c.error) << c.disposition;
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
  }
  dir.MakeDir("d");
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, and the call fails with
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(CreateFileW(dir.WPath("d").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FileTest, ReadWriteAndSize) {
  const std::wstring path = dir.WPath("f");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "hello", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  char buffer[8];
  DWORD read = 1;
  EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(file);

  file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  // The 8-byte buffer receives all 5 bytes and read reports 5. The next read starts at the end of
  // the file.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "hello");
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);  // end of file is success with nothing read
  EXPECT_TRUE(CloseHandle(file));
  // A closed handle is invalid, so closing it again fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileTest, SharingModesOfOpenFilesDecideDeletionAndOpening) {
  dir.WriteFile("f", "x");
  const std::wstring path = dir.WPath("f");
  // A handle opened for reading with held_share stays open while a second open or a delete is
  // tried. A delete needs FILE_SHARE_DELETE from the holder. A second open needs its access
  // allowed by held_share, and must itself share the holder's read access, which the last case
  // does not.
  struct Case {
    DWORD held_share;
    DWORD access;  // of a second open; 0 tries DeleteFileW
    DWORD share;
    bool allowed;
  } cases[] = {
      {FILE_SHARE_READ | FILE_SHARE_WRITE, 0, 0, false},
      {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, 0, true},
      {FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, FILE_SHARE_WRITE, false},  // the holder reads
  };
  for (const auto& c : cases) {
    // Written again on each pass because the second case deletes the file.
    dir.WriteFile("f", "x");
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, c.held_share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Cleared so that only a sharing violation from this case's call can match.
    SetLastError(0);
    bool allowed;
    if (c.access == 0) {
      allowed = DeleteFileW(path.c_str());
    } else {
      HANDLE second = CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
      allowed = second != INVALID_HANDLE_VALUE;
      if (allowed) CloseHandle(second);
    }
    EXPECT_EQ(allowed, c.allowed) << c.held_share << " " << c.access;
    if (!c.allowed) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    CloseHandle(held);
  }
  EXPECT_TRUE(DeleteFileW(path.c_str()));  // closing ends the sharing restrictions
}

}  // namespace

namespace {

TEST_F(FileTest, TheFinalPathOfAnOpenedFolderHasEveryLinkResolved) {
  dir.MakeDir("real/inner");
  ASSERT_EQ(symlink(dir.Path("real").c_str(), dir.Path("link").c_str()), 0);
  // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens the folder itself, reached through the link.
  HANDLE folder = CreateFileW(dir.WPath("link/inner").c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  char real[PATH_MAX];
  // realpath also resolves links in the temporary directory's own path, so the expected path is
  // fully resolved.
  ASSERT_NE(realpath(dir.Path("real/inner").c_str(), real), nullptr);
  // Behind the long-path prefix, as Windows gives every final path.
  const std::string expected = std::string("\\\\?\\") + real;
  wchar_t path[PATH_MAX];
  // On success the return value is the length without the terminating null. The comparison widens
  // the narrow path character by character.
  EXPECT_EQ(GetFinalPathNameByHandleW(folder, path, PATH_MAX, FILE_NAME_NORMALIZED), expected.size());
  EXPECT_EQ(path, std::wstring(expected.begin(), expected.end()));
  // With a 3-character buffer the call returns the size needed instead, which is one more than the
  // length to hold the null.
  EXPECT_EQ(GetFinalPathNameByHandleW(folder, path, 3, FILE_NAME_NORMALIZED), expected.size() + 1)
      << "too small: the size needed";
  EXPECT_TRUE(CloseHandle(folder));
  // After CloseHandle the handle is invalid: the call returns 0 and sets ERROR_INVALID_HANDLE.
  EXPECT_EQ(GetFinalPathNameByHandleW(folder, path, PATH_MAX, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
