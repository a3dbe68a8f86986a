// What the plug-in leaves on the installer's stack.
#include "plugin_fixture.h"
#include "win32/testing/memory_driver.h"

namespace plugin_test {
namespace {

TEST_F(PluginTest, ANullStackTopGetsNothingAndNothingIsAllocated) {
  const long blocks = win32::testing::GlobalBlocksInUse();
  for (const char* function : {"FindZelProcess", "KillZelProcess", "PostZelUpdateDoneMessage"}) {
    // The second argument passes a null stack top; each export must still succeed, push nothing
    // and leave the number of global blocks unchanged.
    ASSERT_TRUE(installer.Call(function, true)) << function;
  }
  EXPECT_EQ(installer.Depth(), 0u);
  EXPECT_EQ(win32::testing::GlobalBlocksInUse(), blocks);
}

TEST_F(PluginTest, TheResultIsCutToTheStringSize) {
  // With strings of size 3, the result 603 is cut to "60" and the pushed "below" reads back as
  // "be", two characters each.
  Installer small(3);
  ASSERT_TRUE(small.Load(ZEL_PLUGIN_PATH));
  small.Push(u"below");
  ASSERT_TRUE(small.Call("FindZelProcess"));
  EXPECT_EQ(small.Depth(), 2u) << "one entry pushed, none popped";
  EXPECT_EQ(small.Pop(), u"60");
  EXPECT_EQ(small.Pop(), u"be");
}

TEST_F(PluginTest, EachExportPushesOneResult) {
  installer.Push(u"below");
  EXPECT_EQ(Call("FindZelProcess"), 603);
  EXPECT_EQ(Call("KillZelProcess"), 603);
  EXPECT_EQ(Call("PostZelUpdateDoneMessage"), 0);
  // Three results were pushed and read back by Call, leaving "below" on top, so each export pushed
  // exactly one.
  EXPECT_EQ(installer.Pop(), u"below");
}

}  // namespace
}  // namespace plugin_test
