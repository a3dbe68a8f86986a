// Copies of a program named like the client and the launcher, inside the
// install folder and outside it: only those inside count.
#include "plugin_fixture.h"
#include "win32/testing/call_record_driver.h"
#include "win32/testing/clock_driver.h"

namespace plugin_test {
namespace {

// Four copies of the peer program run, each started with the default class argument: "ZELClient"
// and "Client" at the top of the install folder, "Client" in a version folder below it, and
// "Client" in "other", outside it.
class ProcessesTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    launcher = StartCopy("install/ZELClient");
    inside = StartCopy("install/1.0.0.1/Client");
    inside_too = StartCopy("install/Client");
    outside = StartCopy("other/Client");
    ASSERT_TRUE(launcher && inside && inside_too && outside);
  }

  // A sleep made by the plug-in moves this manual clock instead of waiting on the real one.
  win32::testing::ManualClockScope clock;
  win32::testing::SleepMovesClockScope sleeps;
  ChildProcess* launcher = nullptr;
  ChildProcess* inside = nullptr;
  ChildProcess* inside_too = nullptr;
  ChildProcess* outside = nullptr;
};

// FindZelProcess gives 0 while a copy inside runs and 603 when none does; KillZelProcess gives
// 603. Each copy inside ends with status 128 + 9, the status of a process killed by signal 9,
// while the one in "other" keeps running.
TEST_F(ProcessesTest, OnlyTheCopiesInTheInstallFolderAreFoundAndEnded) {
  EXPECT_EQ(Call("FindZelProcess"), 0);
  EXPECT_EQ(Call("KillZelProcess"), 603);
  EXPECT_EQ(launcher->Wait(), 128 + 9);
  EXPECT_EQ(inside->Wait(), 128 + 9);
  EXPECT_EQ(inside_too->Wait(), 128 + 9);
  EXPECT_FALSE(outside->Ended());
  EXPECT_EQ(Call("FindZelProcess"), 603);
}

TEST_F(ProcessesTest, AClientFolderOfTheSameBeginningIsNotTheInstallFolder) {
  SetInstallFolder(dir.Path("inst"));  // a prefix of "install" without the separator
  dir.MakeDir("inst");
  EXPECT_EQ(Call("FindZelProcess"), 603);
}

// An empty folder and one that does not exist both leave every copy running and give 603 from both
// calls.
TEST_F(ProcessesTest, WithoutAnInstallFolderNothingCounts) {
  for (const std::string& folder : {std::string(), dir.Path("missing")}) {
    SCOPED_TRACE(folder);
    SetInstallFolder(folder);
    EXPECT_EQ(Call("FindZelProcess"), 603);
    EXPECT_EQ(Call("KillZelProcess"), 603);
    for (ChildProcess* child : {launcher, inside, inside_too, outside}) EXPECT_FALSE(child->Ended());
  }
}

// The copy lies in the install folder, yet with its path this long it is neither found nor ended.
TEST_F(ProcessesTest, AProgramWhosePathFillsItsBufferNeverCounts) {
  // The path of a copy in this folder is longer than MAX_PATH - 1 characters.
  const std::string deep = "install/" + std::string(120, 'a') + "/" + std::string(120, 'b');
  dir.MakeDir(deep);
  ASSERT_GE(dir.Path(deep + "/Client").size(), static_cast<size_t>(MAX_PATH - 1));
  SetInstallFolder(dir.Path(deep));
  ChildProcess* deep_copy = StartCopy(deep + "/Client");
  ASSERT_NE(deep_copy, nullptr);
  EXPECT_EQ(Call("FindZelProcess"), 603);
  EXPECT_EQ(Call("KillZelProcess"), 603);
  EXPECT_FALSE(deep_copy->Ended());
}

// The folder is given through a link with a trailing "/", and the copies under the real "install"
// folder are still found.
TEST_F(ProcessesTest, TheInstallFolderIsComparedWithItsLinksResolved) {
  ASSERT_EQ(symlink(dir.Path("install").c_str(), dir.Path("link").c_str()), 0);
  SetInstallFolder(dir.Path("link") + "/");
  EXPECT_EQ(Call("FindZelProcess"), 0);
}

}  // namespace
}  // namespace plugin_test
