// The run's watch for a secret: log files, console logs, stdout and stderr
// count, other files of the home do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ClientRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(ClientRunTest, TheSecretWatchReadsLogsConsoleLogsAndOutputOnly) {
  ClientRun run("/bin/true", "[url]\n", false);
  ASSERT_FALSE(run.root().empty());
  const fs::path data = fs::path(run.root()) / "home" / "data" / "Kestrel" / "ZEL";
  fs::create_directories(data / "log");
  struct Case {
    fs::path file;
    bool watched;
  };
  const Case cases[] = {
      {data / "log" / "ZEL.vm.root.log.INFO.1", true},
      {data / "console.log", true},
      {data / "console.log.1", true},
      {fs::path(run.root()) / "stderr.txt", true},
      {data / "zel.ini", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::ofstream(c.file) << "ticket=a-secret";
    EXPECT_EQ(run.FilesContaining("secret").size(), c.watched ? 1u : 0u);
    fs::remove(c.file);
  }
  EXPECT_TRUE(fs::exists(fs::path(run.root()) / "install" / "1.0.0.1" / "test.ini"));
}

}  // namespace
}  // namespace e2e
