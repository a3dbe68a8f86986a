// The built launcher, copied into a temporary install folder whose version
// folders hold stand-in clients that record how they were started.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/common/Version.h"
#include "win32/testing/child_process.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using win32::testing::ReadFileText;
using win32::testing::TempDir;

// The stand-in client appends its path, working folder, argument count and
// arguments to "record", then waits for a line on "gate" (at most 5 s).
constexpr char kClientScript[] = R"SH(#!/bin/bash
dir="$(dirname "$0")/../.."
printf '%s|%s|%s|%s\n' "$0" "$(pwd -P)" "$#" "$*" >> "$dir/record"
if read -r -t 5 _ < "$dir/gate"; then echo released >> "$dir/record"; else echo "timed out" >> "$dir/record"; fi
)SH";

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Orphans of the launcher come back to this process, so that the test
    // can tell whether anything was started and wait for it to end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    dir_.MakeDir("work");
    ASSERT_EQ(mkfifo(dir_.Path("gate").c_str(), 0600), 0);
    // Held open so that the client's open of the gate never blocks.
    gate_ = open(dir_.Path("gate").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(gate_, 0);
    fs::create_directories(dir_.Path("install"));
    fs::copy_file(ZEL_LAUNCHER_PATH, dir_.Path("install/ZELClient"));
  }
  void TearDown() override {
    Release();
    close(gate_);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  void AddClient(const std::string& version) {
    const std::string path = dir_.WriteFile("install/" + version + "/Client", kClientScript);
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
  }

  // Runs the launcher from the "work" folder; its exit code, -1 when it did not exit normally.
  int RunLauncher(const std::vector<std::string>& arguments) {
    win32::testing::ChildProcess launcher(dir_.Path("install/ZELClient"), arguments, dir_.Path("work"));
    if (!launcher.started()) return -1;
    const int code = launcher.Wait();
    return code >= 128 ? -1 : code;
  }

  // True when a process that the launcher started has not ended yet.
  static bool ClientRuns() { return waitpid(-1, nullptr, WNOHANG) == 0; }
  // True when nothing the launcher started is left, running or ended.
  static bool NothingStarted() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

  void Release() {
    if (gate_ >= 0) {
      EXPECT_EQ(write(gate_, "\n", 1), 1);
    }
  }
  // Waits until every started client has ended; false when none had been started.
  static bool WaitForClients() {
    bool any = false;
    while (waitpid(-1, nullptr, 0) > 0) any = true;
    return any;
  }

  std::string Record() const { return ReadFileText(dir_.Path("record")); }

  TempDir dir_;
  int gate_ = -1;
};

TEST_F(LauncherTest, StartsTheNewestClientOnceWithoutArgumentsAndDoesNotWait) {
  AddClient("1.7.9.0");
  AddClient("1.7.10.0");
  dir_.MakeDir("install/backup");

  EXPECT_EQ(RunLauncher({"--autostart", "two words"}), 0);
  // The launcher has ended while the client waits at the gate.
  EXPECT_TRUE(ClientRuns());
  Release();
  ASSERT_TRUE(WaitForClients());
  const std::string work = fs::canonical(dir_.Path("work")).string();
  EXPECT_EQ(Record(), dir_.Path("install/1.7.10.0/Client") + "|" + work + "|0|\nreleased\n");
}

// 1.1a.0.0 reads as 1.1 followed by text: below 1.9.0.0 and 1.10.0.0.
TEST_F(LauncherTest, AVersionWithLettersDoesNotUpsetTheOrder) {
  AddClient("1.9.0.0");
  AddClient("1.10.0.0");
  dir_.MakeDir("install/1.1a.0.0");
  EXPECT_EQ(RunLauncher({}), 0);
  Release();
  ASSERT_TRUE(WaitForClients());
  EXPECT_EQ(Record().rfind(dir_.Path("install/1.10.0.0/Client") + "|", 0), 0u) << Record();
}

TEST_F(LauncherTest, StartsNothingWithoutAStartableClient) {
  struct Case {
    const char* what;
    std::vector<std::string> clients;
    std::vector<std::string> folders;
  } cases[] = {
      {"no version folder", {}, {"backup", "1.7.5"}},
      {"newest folder without a client", {"1.7.5.1"}, {"1.7.6.0"}},
  };
  // Each case adds to the same install folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& version : c.clients) AddClient(version);
    for (const auto& folder : c.folders) dir_.MakeDir("install/" + folder);
    EXPECT_EQ(RunLauncher({}), 0);
    EXPECT_TRUE(NothingStarted());
    EXPECT_FALSE(fs::exists(dir_.Path("record")));
  }
}

TEST(LauncherProgram, CarriesTheBuildsFileVersion) {
  win32::testing::ExecutablePathScope exe(fs::path(ZEL_LAUNCHER_PATH).wstring());
  std::wstring version;
  ASSERT_TRUE(GetModuleFileVersion(version));
  EXPECT_EQ(version, fs::path(ZEL_FILE_VERSION).wstring());
}

}  // namespace
