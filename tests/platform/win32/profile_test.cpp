/*
 * Tests GetPrivateProfileStringW and WritePrivateProfileStringW on ini files in a temporary
 * directory. Read wraps the lookup with a default, a buffer size and the character count the call
 * returns. The fixture's file is settings.ini in that directory; tests either write it first or
 * let the write calls create it. After each write the test compares the file's exact bytes: the
 * order of keys and sections, line endings, deletions, and the encoding kept for UTF-16 files and
 * chosen for new ones.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win32/testing/temp_dir.h"

namespace {

using win32::testing::ReadFileText;
using win32::testing::TempDir;

class ProfileTest : public ::testing::Test {
 protected:
  // Reads into a fixed 64-unit buffer but passes size to the call, so a smaller size tests
  // truncation. The returned wstring ends at the first terminator, and copied receives the call's
  // count.
  std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"dflt", DWORD size = 64,
                    DWORD* copied = nullptr) {
    wchar_t buffer[64] = {};
    const DWORD n = GetPrivateProfileStringW(section, key, def, buffer, size, file.c_str());
    if (copied) *copied = n;
    return buffer;
  }
  TempDir dir;
  // Declared after dir, so dir already exists when this path is built from it.
  std::wstring file = dir.WPath("settings.ini");
};

TEST_F(ProfileTest, ReadsValuesAndDefaults) {
  // The file mixes a comment line, CRLF lines, a padded key and value, a quoted value, an empty
  // value and a section with LF-only lines.
  dir.WriteFile("settings.ini",
                "; comment\r\n[ZEL]\r\nCloseExit=0\r\n  Spaced  =  value with spaces  \r\nQuoted=\"q\"\r\nEmpty=\r\n"
                "[Other]\nCloseExit=7\n");
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    std::wstring value;
  } cases[] = {
      {L"ZEL", L"CloseExit", L"0"},          {L"zel", L"closeexit", L"0"},  // no regard to case
      {L"ZEL", L"Spaced", L"value with spaces"}, {L"ZEL", L"Quoted", L"q"},
      {L"ZEL", L"Empty", L""},               {L"Other", L"CloseExit", L"7"},  // LF-only lines
      {L"ZEL", L"Missing", L"dflt"},         {L"Missing", L"CloseExit", L"dflt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, MissingFileGivesDefaultAndCountsCharacters) {
  DWORD copied = 0;
  // The count leaves out the terminator, so "abc" gives 3.
  EXPECT_EQ(Read(L"ZEL", L"k", L"abc", 64, &copied), L"abc");
  EXPECT_EQ(copied, 3u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A null default gives an empty string and a count of 0.
  EXPECT_EQ(Read(L"ZEL", L"k", nullptr, 64, &copied), L"");
  EXPECT_EQ(copied, 0u);
  // Truncated to the buffer, with room for the terminator.
  EXPECT_EQ(Read(L"ZEL", L"k", L"abcdef", 4, &copied), L"abc");
  EXPECT_EQ(copied, 3u);
}

TEST_F(ProfileTest, WriteCreatesFileSectionAndKey) {
  ASSERT_TRUE(WritePrivateProfileStringW(L"ZEL", L"CloseExit", L"1", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Notice", L"NotifySound", L"0", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"ZEL", L"PopupDefault", L"0", file.c_str()));
  // Rewriting an existing key in another case replaces its value and takes the new spelling of the
  // key, while the section keeps its first spelling "[ZEL]". New keys go at the end of their
  // section, and new sections at the end of the file.
  ASSERT_TRUE(WritePrivateProfileStringW(L"zel", L"closeexit", L"2", file.c_str()));
  EXPECT_EQ(ReadFileText(dir.Path("settings.ini")),
            "[ZEL]\r\ncloseexit=2\r\nPopupDefault=0\r\n[Notice]\r\nNotifySound=0\r\n");
  EXPECT_EQ(Read(L"ZEL", L"CloseExit"), L"2");
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesSection) {
  dir.WriteFile("settings.ini", "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  // Deleting x leaves y. The new key w then lands after y but before the blank line, and removing
  // section B drops its header and its keys.
  ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"x", nullptr, file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"w", L"4", file.c_str()));  // before the blank line
  ASSERT_TRUE(WritePrivateProfileStringW(L"B", nullptr, nullptr, file.c_str()));
  EXPECT_EQ(ReadFileText(dir.Path("settings.ini")), "[A]\r\ny=2\r\nw=4\r\n\r\n");
}

TEST_F(ProfileTest, Utf16FileStaysUtf16AndOthersAreUtf8) {
  // "[S]\r\nk=你\r\n" as UTF-16LE with its byte-order mark.
  const std::string utf16("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x60\x4F\r\0\n\0", 22);
  // Written as raw bytes, so the file starts with the UTF-16LE byte-order mark.
  dir.WriteFile("settings.ini", utf16);
  EXPECT_EQ(Read(L"S", L"k"), L"\u4F60");
  // A character outside the basic plane takes two UTF-16 units, so the rewritten file is two bytes
  // longer and keeps its byte-order mark.
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"\U0001F600", file.c_str()));
  const std::string written = ReadFileText(dir.Path("settings.ini"));
  EXPECT_EQ(written, std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x3D\xD8\x00\xDE\r\0\n\0", 24));
  EXPECT_EQ(Read(L"S", L"k"), L"\U0001F600");

  const std::wstring plain = dir.WPath("plain.ini");
  // A file the call creates is written as UTF-8 without a byte-order mark.
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"\u4F60", plain.c_str()));
  EXPECT_EQ(ReadFileText(dir.Path("plain.ini")), "[S]\r\nk=\xE4\xBD\xA0\r\n");
}

TEST_F(ProfileTest, WriteFailsWithoutFolderAndLeavesNoTemporaryFiles) {
  const std::wstring missing = dir.WPath("no-folder/x.ini");
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", missing.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"v", file.c_str()));
  WIN32_FIND_DATAW data;
  // Counts every directory entry after a successful write; any temporary file left behind would
  // raise the count above 3.
  HANDLE find = FindFirstFileW(dir.WPath("*.*").c_str(), &data);
  int entries = 0;
  do {
    ++entries;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  EXPECT_EQ(entries, 3);  // ".", "..", settings.ini
}

}  // namespace
