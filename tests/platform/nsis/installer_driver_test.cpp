// The installer driver: variables of 16-bit units, the string stack, and the
// call of a plug-in's export.
#include <gtest/gtest.h>

#include "nsis/testing/installer_driver.h"
#include "win32/testing/memory_driver.h"

namespace {

using nsis::testing::Installer;

// The stack is last in, first out: Echo's three pushes come back as the string size "64", then
// INSTDIR, then the original entry. An empty stack pops as an empty string. The entry left on the
// stack must be freed when the installer goes out of scope, which the GlobalBlocksInUse count
// checks.
TEST(InstallerDriver, APluginSeesTheVariablesAndTheStackOfSixteenBitUnits) {
  const long blocks = win32::testing::GlobalBlocksInUse();
  {
    Installer installer(64);
    ASSERT_TRUE(installer.Load(ZEL_ECHO_PLUGIN_PATH)) << installer.error();
    installer.SetVariable(nsis::INST_INSTDIR, u"/opt/Kestrel 客服");
    installer.Push(u"x😀y");  // a pair of surrogates
    ASSERT_TRUE(installer.Call("Echo"));
    EXPECT_EQ(installer.Depth(), 3u);
    EXPECT_EQ(installer.Pop(), u"64");
    EXPECT_EQ(installer.Pop(), u"/opt/Kestrel 客服");
    EXPECT_EQ(installer.Pop(), u"x😀y");
    EXPECT_EQ(installer.Pop(), u"") << "empty stack";
    // Calling an export the plug-in lacks fails instead of calling anything.
    EXPECT_FALSE(installer.Call("Missing"));
    installer.Push(u"left on the stack");
  }
  EXPECT_EQ(win32::testing::GlobalBlocksInUse(), blocks) << "every entry freed";
}

TEST(InstallerDriver, VariablesAndPushesAreCutToTheStringSize) {
  // A string size of 4 units includes the terminator, so at most 3 characters survive: "abcdef" is
  // stored as "abc".
  Installer installer(4);
  ASSERT_TRUE(installer.Load(ZEL_ECHO_PLUGIN_PATH));
  installer.SetVariable(nsis::INST_INSTDIR, u"abcdef");
  EXPECT_EQ(installer.Variable(nsis::INST_INSTDIR), u"abc");
  installer.Push(u"123456");
  EXPECT_EQ(installer.Pop(), u"123");
  // A default-constructed installer fails to load a path that does not exist.
  EXPECT_FALSE(Installer().Load("/nonexistent/plugin.so"));
}

}  // namespace
