/*
 * Checks the listing of an install folder's subfolders and the choice of the greatest four-part
 * version folder among them, against a temporary folder that each case builds afresh. Each case
 * makes folders and plain files, then compares ListSubfolders by bare names and by full paths, in
 * any order, and FindNewestVersionFolder's path or an empty string. Every check runs twice, once
 * with and once without a trailing separator on the folder, and the same results are expected both
 * times.
 */
#include "VersionFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/testing/temp_dir.h"

namespace {

using ::testing::UnorderedElementsAreArray;
using win32::testing::TempDir;

// Widens one byte per character, which is enough for the plain ASCII names used here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(VersionFolders, ListsSubfoldersAndPicksTheGreatestVersion) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::string newest;  // empty: none
  } cases[] = {
      {"greater version last", {"1.7.4.1", "1.7.5.1", "backup"}, {}, "1.7.5.1"},
      {"two-digit token beats one digit", {"1.7.9.0", "1.7.10.0"}, {}, "1.7.10.0"},
      {"two-digit first token", {"1.9.9.9", "1.10.0.0"}, {}, "1.10.0.0"},
      {"a token with letters sorts by its number", {"1.10.0.0", "1.1a.0.0", "1.9.0.0"}, {}, "1.10.0.0"},
      {"three-part name is no version", {"1.7.5.1", "1.7.5"}, {}, "1.7.5.1"},
      {"a plain file is no folder", {"1.7.5.1"}, {"1.8.0.0"}, "1.7.5.1"},
      {"no version folder", {"backup", "1.7.5", ".cache", "1.7.5.1.0"}, {"1.8.0.0"}, ""},
      {"empty folder", {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string install = dir.MakeDir("install");
    for (const auto& folder : c.folders) dir.MakeDir("install/" + folder);
    for (const auto& file : c.files) dir.WriteFile("install/" + file, "");

    std::vector<std::wstring> names;
    std::vector<std::wstring> paths;
    for (const auto& folder : c.folders) {
      names.push_back(Wide(folder));
      paths.push_back(Wide(install + "/" + folder));
    }
    const std::wstring expected = c.newest.empty() ? L"" : Wide(install + "/" + c.newest);
    // The same with and without a trailing separator.
    for (const std::wstring& folder : {Wide(install), Wide(install + "/")}) {
      EXPECT_THAT(ListSubfolders(folder, false), UnorderedElementsAreArray(names));
      EXPECT_THAT(ListSubfolders(folder, true), UnorderedElementsAreArray(paths));
      EXPECT_EQ(FindNewestVersionFolder(folder), expected);
    }
  }
}

TEST(VersionFolders, EmptyOrMissingFolderGivesNothing) {
  TempDir dir;
  // An empty path and a path that does not exist both give empty lists and an empty newest folder,
  // so callers can treat a missing install folder like an empty one.
  for (const std::wstring& folder : {std::wstring(), dir.WPath("missing")}) {
    EXPECT_TRUE(ListSubfolders(folder, false).empty());
    EXPECT_TRUE(ListSubfolders(folder, true).empty());
    EXPECT_EQ(FindNewestVersionFolder(folder), L"");
  }
}

}  // namespace
