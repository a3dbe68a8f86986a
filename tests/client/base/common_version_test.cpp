#include "base/common/Version.h"

#include <gtest/gtest.h>

#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

TEST(CompareVersions, OrdersTokenByToken) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int result;
  } cases[] = {
      {L"1.7.5.1", L"1.7.5.1", 0},
      {L"1.7.5.2", L"1.7.5.10", -1},  // numbers compare as numbers
      {L"1.0.10.0", L"1.0.9.0", 1},
      {L"1.7.10.0", L"1.7.9.0", 1},
      {L"", L"1", -1},
      {L"1", L"", 1},
      {L"", L"", 0},
      {L"1.2", L"1.2.0", -1},
      {L"1.2.3", L"1.2", 1},
      {L"1..2.3", L"1.2.4", -1},      // runs of dots are one separator
      {L"1..2.", L"1.2", -1},         // equal tokens: the texts decide
      {L"1.01", L"1.1", -1},          // equal numbers of different text are not equal
      {L"1.01.9.0", L"1.1.0.0", 1},   // ... but a later token decides first
      {L"1.b", L"1.a", 1},            // tokens without number compare as text
      {L"1.10a", L"1.9a", 1},         // the leading number first, then the rest
      {L"1.1a.0.0", L"1.9.0.0", -1},
      {L"1.1a.0.0", L"1.10.0.0", -1},
      {L"1.1a.0.0", L"1.1.0.0", 1},
      {L"1.-1.0.0", L"1.0.0.0", -1},  // as _wtoi reads it
      {L"99999999999999999999.1", L"99999999999999999998.9", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.result) << c.b << " vs " << c.a;
  }
}

// A consistent order over texts that IsFourPartVersion accepts: no cycle such
// as 1.9.0.0 < 1.10.0.0 < 1.1a.0.0 < 1.9.0.0, and 0 only for equal texts.
TEST(CompareVersions, IsAConsistentOrder) {
  const std::wstring versions[] = {L"1.9.0.0", L"1.10.0.0", L"1.1a.0.0", L"1.1.0.0", L"1.01.0.0",
                                   L"1.1b.0.0", L"1.01.9.0", L"2.0.0.0", L"1..9.0.0", L"1.-1.0.0"};
  for (const auto& a : versions) {
    for (const auto& b : versions) {
      EXPECT_EQ(CompareVersions(a, b) == 0, a == b) << a << " vs " << b;
      EXPECT_EQ(CompareVersions(a, b), -CompareVersions(b, a)) << a << " vs " << b;
      for (const auto& c : versions) {
        if (CompareVersions(a, b) < 0 && CompareVersions(b, c) < 0) {
          EXPECT_LT(CompareVersions(a, c), 0) << a << " < " << b << " < " << c;
        }
      }
    }
  }
}

TEST(IsFourPartVersion, NeedsFourTokensWithNumbers) {
  struct Case {
    const wchar_t* text;
    bool four_parts;
  } cases[] = {
      {L"1.7.5.1", true}, {L"1..7.5.1", true},    {L"0.0.0.0", true},  {L"01.7x.-1.1", true},
      {L"1.7.5", false},  {L"1.7.5.1.0", false},  {L"1.a.5.1", false}, {L"1.00.5.1", false},
      {L"", false},       {L"....", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFourPartVersion(c.text), c.four_parts) << c.text;
}

TEST(ModuleFileVersion, ReadsTheStampedResource) {
  std::wstring version;
  ASSERT_TRUE(GetModuleFileVersion(version));
  EXPECT_EQ(version, L"1.7.5.1");
  std::string narrow;
  ASSERT_TRUE(GetModuleFileVersionA(narrow));
  EXPECT_EQ(narrow, "1.7.5.1");
}

TEST(ModuleFileVersion, FailsWithoutResourceLeavingOutputAlone) {
  win32::testing::TempDir dir;
  dir.WriteFile("Client", "not a program");
  for (const std::wstring& exe : {dir.WPath("Client"), dir.WPath("missing")}) {
    win32::testing::ExecutablePathScope path(exe);
    std::wstring version = L"kept";
    EXPECT_FALSE(GetModuleFileVersion(version));
    EXPECT_EQ(version, L"kept");
    std::string narrow = "kept";
    EXPECT_FALSE(GetModuleFileVersionA(narrow));
    EXPECT_EQ(narrow, "kept");
  }
}

}  // namespace
