#include "base/common/Zip.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "ZipEntries.h"
#include "base/common/PathUtil.h"
#include "win32/testing/temp_dir.h"

namespace {

TEST(ZipFolder, HoldsTheFolderEntryAndItsFilesOnly) {
  win32::testing::TempDir dir;
  const std::string big(300000, 'z');
  dir.WriteFile("log_20260105_ZEL_UID_7/ZEL.host.log", "line one\nline two\n");
  dir.WriteFile("log_20260105_ZEL_UID_7/\xE6\x97\xA5\xE5\xBF\x97.txt", big);  // "日志.txt"
  dir.WriteFile("log_20260105_ZEL_UID_7/empty", "");
  dir.WriteFile("log_20260105_ZEL_UID_7/sub/skipped", "x");
  dir.WriteFile("log_20260105_ZEL_UID_7.zip", "an older archive is replaced");

  const std::wstring archive = ZipFolder(dir.WPath("log_20260105_ZEL_UID_7"));
  EXPECT_EQ(archive, dir.WPath("log_20260105_ZEL_UID_7.zip"));
  bool all_utf8 = false;
  const auto entries = test_support::ReadZipEntries(dir.Path("log_20260105_ZEL_UID_7.zip"), &all_utf8);
  const std::map<std::string, std::string> expected = {
      {"log_20260105_ZEL_UID_7/", ""},
      {"log_20260105_ZEL_UID_7/ZEL.host.log", "line one\nline two\n"},
      {"log_20260105_ZEL_UID_7/\xE6\x97\xA5\xE5\xBF\x97.txt", big},
      {"log_20260105_ZEL_UID_7/empty", ""},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(all_utf8);
}

// A log folder copied as the log upload copies it: glog's "ZEL.INFO" link to
// the newest log (and any other link) is left out, so each log is stored once.
TEST(ZipFolder, LeavesLinksOut) {
  win32::testing::TempDir dir;
  const std::string log(100000, 'l');
  dir.WriteFile("log/ZEL.host.user.log.INFO.20260105-093005.42", log);
  dir.WriteFile("log/ZEL.host.user.log.INFO.20260104-080000.41", "older");
  ASSERT_EQ(::symlink("ZEL.host.user.log.INFO.20260105-093005.42", dir.Path("log/ZEL.INFO").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("log/ZEL.host.user.log.INFO.20260104-080000.41").c_str(),
                      dir.Path("log/absolute-link").c_str()),
            0);
  ASSERT_TRUE(CopyFolder(dir.WPath("log"), dir.WPath("log_20260105_093005_ZEL_UID_7")));
  ZipFolder(dir.WPath("log_20260105_093005_ZEL_UID_7"));
  const std::map<std::string, std::string> expected = {
      {"log_20260105_093005_ZEL_UID_7/", ""},
      {"log_20260105_093005_ZEL_UID_7/ZEL.host.user.log.INFO.20260105-093005.42", log},
      {"log_20260105_093005_ZEL_UID_7/ZEL.host.user.log.INFO.20260104-080000.41", "older"},
  };
  EXPECT_EQ(test_support::ReadZipEntries(dir.Path("log_20260105_093005_ZEL_UID_7.zip")), expected);
}

// Output and exit code of a command run by the shell.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = ::pclose(pipe);
  return out;
}

// Info-ZIP's unzip reads the names as they were written (UTF-8, not DOS code
// page text), tests the archive and extracts every file byte-identical.
TEST(ZipFolder, InfoZipUnzipReadsTheNamesAndTheFiles) {
  win32::testing::TempDir dir;
  const std::string name = "\xE6\x97\xA5\xE5\xBF\x97 log.txt";  // "日志 log.txt"
  dir.WriteFile("log_x/" + name, "first\n");
  dir.WriteFile("log_x/b.log", std::string(70000, 'b'));
  const std::string archive = dir.Path("log_x.zip");
  ASSERT_EQ(ZipFolder(dir.WPath("log_x")), dir.WPath("log_x.zip"));

  int status = -1;
  const std::string listing = RunCommand("LC_ALL=C.UTF-8 unzip -Z1 '" + archive + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(listing.find("log_x/" + name + "\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("log_x/b.log\n"), std::string::npos) << listing;
  RunCommand("unzip -tq '" + archive + "'", &status);
  EXPECT_EQ(status, 0);

  const std::string out = dir.MakeDir("out");
  RunCommand("LC_ALL=C.UTF-8 unzip -q '" + archive + "' -d '" + out + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(win32::testing::ReadFileText(out + "/log_x/" + name), "first\n");
  EXPECT_EQ(win32::testing::ReadFileText(out + "/log_x/b.log"), std::string(70000, 'b'));
}

// The stop test is asked before each file; once it says stop no file follows.
TEST(ZipFolder, StopTestEndsTheArchiveBetweenEntries) {
  win32::testing::TempDir dir;
  dir.WriteFile("log_s/a.log", "a");
  dir.WriteFile("log_s/b.log", "b");
  dir.WriteFile("log_s/c.log", "c");
  int asked = 0;
  ZipFolder(dir.WPath("log_s"), [&asked] { return ++asked == 2; });
  EXPECT_EQ(asked, 2);
  bool all_utf8 = false;
  EXPECT_EQ(test_support::ReadZipEntries(dir.Path("log_s.zip"), &all_utf8).size(), 2u);  // the folder and one file
}

TEST(ZipFolder, MissingFolderStillNamesTheArchive) {
  win32::testing::TempDir dir;
  const std::wstring archive = ZipFolder(dir.WPath("missing"));
  EXPECT_EQ(archive, dir.WPath("missing.zip"));
  bool all_utf8 = false;
  const auto entries = test_support::ReadZipEntries(dir.Path("missing.zip"), &all_utf8);
  EXPECT_EQ(entries.size(), 1u);  // the folder entry alone
}

}  // namespace
