/*
 * Checks the MD5 helpers: Md5Hex on known texts and on a null pointer, and FileMd5Hex on a file,
 * an empty file, a missing path and a folder. Every failing case must give an empty string. The
 * last two tests run in death-test children, so the first use of the system digest functions can
 * be observed. One checks what happens while the library or one of its exports is hidden. The
 * other has eight threads make the first call at once.
 */
#include "base/common/Md5.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

TEST(Md5Hex, MatchesTheRfcTestSuite) {
  struct Case {
    const char* text;
    const wchar_t* md5;
  } cases[] = {
      {"", L"d41d8cd98f00b204e9800998ecf8427e"},
      {"a", L"0cc175b9c0f1b6a831c399e269772661"},
      {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       L"57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text, static_cast<int>(std::strlen(c.text))), c.md5) << c.text;
  // A null pointer with a nonzero length must give an empty string rather than a digest.
  EXPECT_EQ(Md5Hex(nullptr, 3), L"");
}

TEST(FileMd5Hex, HashesWholeNonEmptyFiles) {
  win32::testing::TempDir dir;
  dir.WriteFile("abc", "abc");
  dir.WriteFile("empty", "");
  dir.MakeDir("folder");
  EXPECT_EQ(FileMd5Hex(dir.WPath("abc")), L"900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(FileMd5Hex(dir.WPath("empty")), L"");  // not the MD5 of no bytes
  EXPECT_EQ(FileMd5Hex(dir.WPath("missing")), L"");
  // A folder, like a missing path, gives an empty string.
  EXPECT_EQ(FileMd5Hex(dir.WPath("folder")), L"");
}

// The digest functions load once per process, so these run in a child of their own.
class Md5FirstUseTest : public ::testing::Test {
 protected:
  // The threadsafe style re-runs the test binary for each child, so the child starts before any
  // digest function has been loaded, and it also allows the threads one child creates.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Md5FirstUseTest, MissingLibraryOrExportGivesEmptyUntilItIsThere) {
  // Every check feeds one flag, and the child exits with 0 only if all of them held. The empty
  // pattern accepts any error output.
  EXPECT_EXIT(
      {
        bool ok = true;
        {
          win32::testing::HiddenModuleScope hidden(L"Cryptdll.dll");
          ok = ok && Md5Hex("abc", 3).empty();
        }
        {
          win32::testing::HiddenExportScope hidden(L"Cryptdll.dll", "MD5Update");
          ok = ok && Md5Hex("abc", 3).empty();
        }
        ok = ok && Md5Hex("abc", 3) == L"900150983cd24fb0d6963f7d28e17f72";
        // Once loaded, the functions stay.
        win32::testing::HiddenModuleScope hidden(L"Cryptdll.dll");
        ok = ok && Md5Hex("abc", 3) == L"900150983cd24fb0d6963f7d28e17f72";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Md5FirstUseTest, ConcurrentFirstCallsAllSucceed) {
  EXPECT_EXIT(
      {
        std::vector<std::thread> threads;
        std::vector<std::wstring> results(8);
        for (size_t i = 0; i < results.size(); ++i) {
          // Each thread writes only its own slot, so the results need no lock; the eight threads
          // race on the first load.
          threads.emplace_back([&results, i] { results[i] = Md5Hex("abc", 3); });
        }
        for (auto& t : threads) t.join();
        bool ok = true;
        for (const auto& r : results) ok = ok && r == L"900150983cd24fb0d6963f7d28e17f72";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
