// The plug-in loaded by a test that plays the installer, with programs that
// the test starts in a temporary install folder and outside it. Windows of
// these programs are published in a registry folder of the test's own.
#pragma once

#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nsis/testing/installer_driver.h"
#include "win32/testing/child_process.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/temp_dir.h"

namespace plugin_test {

namespace fs = std::filesystem;
using nsis::testing::Installer;
using win32::testing::ChildProcess;

class PluginTest : public ::testing::Test {
 protected:
  PluginTest() : runtime_("XDG_RUNTIME_DIR", dir.MakeDir("run").c_str()) {}

  void SetUp() override {
    ASSERT_TRUE(installer.Load(ZEL_PLUGIN_PATH)) << installer.error();
    dir.MakeDir("install/1.0.0.1");
    dir.MakeDir("other");
    SetInstallFolder(dir.Path("install"));
  }

  void SetInstallFolder(const std::string& folder) {
    installer.SetVariable(nsis::INST_INSTDIR, nsis::testing::ToU16(folder));
  }

  // Copies `program` to the relative path (made executable) and starts it;
  // null when it did not start. With a window class the program makes a
  // top-level window of that class and reports each message it gets.
  ChildProcess* StartCopy(const std::string& relative, const std::string& window_class = "-",
                          const std::string& program = ZEL_WINDOW_PEER_PATH) {
    const std::string path = dir.Path(relative);
    if (!fs::exists(path)) {
      fs::copy_file(program, path);
      fs::permissions(path, fs::perms::owner_all);
    }
    auto child = std::make_unique<ChildProcess>(path, std::vector<std::string>{window_class});
    const std::string line = child->ReadLine();
    if (!child->started() || line.rfind("ready", 0) != 0) return nullptr;
    if (line.size() > 6) {
      const auto window = reinterpret_cast<HWND>(std::strtoull(line.c_str() + 6, nullptr, 16));
      // The plug-in looks from another process than the program's own.
      if (!WaitUntilListed(window)) return nullptr;
      windows_[child.get()] = window;
    }
    children_.push_back(std::move(child));
    return children_.back().get();
  }

  HWND WindowOf(ChildProcess* child) { return windows_[child]; }

  // Waits until this process's EnumWindows lists the window (on the real
  // clock, at most 30 s); false when it never does.
  static bool WaitUntilListed(HWND window) {
    for (int i = 0; i < 3000; ++i) {
      std::pair<HWND, bool> wanted{window, false};
      EnumWindows(
          [](HWND hwnd, LPARAM l) {
            auto* w = reinterpret_cast<std::pair<HWND, bool>*>(l);
            w->second = w->second || hwnd == w->first;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&wanted));
      if (wanted.second) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Calls the export and pops its result as a number; -1000 when nothing was pushed.
  int Call(const std::string& function) {
    const size_t depth = installer.Depth();
    EXPECT_TRUE(installer.Call(function)) << function;
    if (installer.Depth() != depth + 1) return -1000;
    return std::atoi(nsis::testing::FromU16(installer.Pop()).c_str());
  }

  // Whether the program reported nothing since its last line: a marker posted
  // now is the next thing it reports.
  static bool GotNothingMore(ChildProcess* child, HWND window) {
    PostMessageW(window, 0x7FFE, 0, 0);
    return child->ReadLine() == "32766 0 0";
  }

  win32::testing::TempDir dir;
  Installer installer;

 private:
  win32::testing::EnvScope runtime_;
  std::vector<std::unique_ptr<ChildProcess>> children_;
  std::map<ChildProcess*, HWND> windows_;
};

}  // namespace plugin_test
