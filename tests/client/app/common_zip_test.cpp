/*
 * Tests ZipFolder against a real temporary folder and reads each archive back with minizip. The
 * archive is placed beside the folder under the folder's name plus .zip. It holds a folder entry
 * and the folder's direct files, with their content and names flagged as UTF-8. A subfolder's file
 * does not appear, and an older file at the archive path leaves no trace.
 */
#include "app/common/Zip.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <map>
#include <string>

#include "win32/testing/temp_dir.h"

namespace {

// Every entry of the archive: name to content.
std::map<std::string, std::string> ReadArchive(const std::string& path, bool* all_utf8) {
  // A missing or unopenable archive yields an empty map with all_utf8 still true, and an entry
  // whose data cannot be opened maps to empty content.
  std::map<std::string, std::string> entries;
  *all_utf8 = true;
  unzFile archive = unzOpen64(path.c_str());
  if (!archive) return entries;
  for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
    unz_file_info64 info;
    char name[512];
    // The name goes into a 512-byte buffer, and the extra field and comment are not read. Bit 11
    // of the general-purpose flag is the zip UTF-8 name flag, and one entry without it turns
    // all_utf8 false.
    unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    *all_utf8 = *all_utf8 && (info.flag & (1 << 11));
    std::string content;
    // Data is read in 4096-byte pieces until unzReadCurrentFile returns 0 at the end or a negative
    // error.
    if (unzOpenCurrentFile(archive) == UNZ_OK) {
      char buffer[4096];
      int n;
      while ((n = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
      unzCloseCurrentFile(archive);
    }
    entries[name] = content;
  }
  unzClose(archive);
  return entries;
}

TEST(ZipFolder, HoldsTheFolderEntryAndItsFilesOnly) {
  win32::testing::TempDir dir;
  // At 300000 bytes, the content spans many of ReadArchive's 4096-byte reads.
  const std::string big(300000, 'z');
  dir.WriteFile("log_20260105_ZEL_UID_7/ZEL.host.log", "line one\nline two\n");
  dir.WriteFile("log_20260105_ZEL_UID_7/\xE6\x97\xA5\xE5\xBF\x97.txt", big);  // "日志.txt"
  dir.WriteFile("log_20260105_ZEL_UID_7/empty", "");
  dir.WriteFile("log_20260105_ZEL_UID_7/sub/skipped", "x");
  // A file already at the archive's path must be overwritten, not added to, since the expected map
  // holds none of its text.
  dir.WriteFile("log_20260105_ZEL_UID_7.zip", "an older archive is replaced");

  const std::wstring archive = ZipFolder(dir.WPath("log_20260105_ZEL_UID_7"));
  EXPECT_EQ(archive, dir.WPath("log_20260105_ZEL_UID_7.zip"));
  bool all_utf8 = false;
  const auto entries = ReadArchive(dir.Path("log_20260105_ZEL_UID_7.zip"), &all_utf8);
  const std::map<std::string, std::string> expected = {
      {"log_20260105_ZEL_UID_7/", ""},
      {"log_20260105_ZEL_UID_7/ZEL.host.log", "line one\nline two\n"},
      {"log_20260105_ZEL_UID_7/\xE6\x97\xA5\xE5\xBF\x97.txt", big},
      {"log_20260105_ZEL_UID_7/empty", ""},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(all_utf8);
}

TEST(ZipFolder, MissingFolderStillNamesTheArchive) {
  win32::testing::TempDir dir;
  const std::wstring archive = ZipFolder(dir.WPath("missing"));
  EXPECT_EQ(archive, dir.WPath("missing.zip"));
  bool all_utf8 = false;
  const auto entries = ReadArchive(dir.Path("missing.zip"), &all_utf8);
  EXPECT_EQ(entries.size(), 1u);  // the folder entry alone
}

}  // namespace
