// Top-level windows of another process: listed by EnumWindows, named by
// GetClassNameW and GetWindowThreadProcessId, reached by PostMessageW; gone
// with their process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32/testing/child_process.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows([](HWND h, LPARAM l) { return reinterpret_cast<std::vector<HWND>*>(l)->push_back(h), TRUE; },
              reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// A top-level window of this process, of a class registered for it.
HWND OwnWindow(const wchar_t* class_name, WNDPROC proc = DefWindowProcW) {
  WNDCLASSEXW cls = {};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = proc;
  cls.lpszClassName = class_name;
  RegisterClassExW(&cls);
  return CreateWindowExW(0, class_name, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

class CrossProcessWindowTest : public ::testing::Test {
 protected:
  // The registry of this test's processes lies in a folder of its own.
  CrossProcessWindowTest() : runtime_("XDG_RUNTIME_DIR", dir_.path().c_str()) {}
  ~CrossProcessWindowTest() override { win32::testing::ResetWindowing(); }

  // The handle of the window that the peer reports; null when it has none.
  static HWND WindowOf(win32::testing::ChildProcess& peer) {
    const std::string line = peer.ReadLine();
    if (line.rfind("ready ", 0) != 0) return nullptr;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(line.c_str() + 6, nullptr, 16)));
  }

  win32::testing::TempDir dir_;
  win32::testing::EnvScope runtime_;
};

TEST_F(CrossProcessWindowTest, AnotherProcesssWindowIsListedNamedAndReached) {
  const HWND own = OwnWindow(L"OwnClass");

  win32::testing::ChildProcess peer(ZEL_WINDOW_PEER_PATH, {"KSMainFrameClass"});
  const HWND foreign = WindowOf(peer);
  ASSERT_NE(foreign, nullptr);
  EXPECT_NE(foreign, own);
  EXPECT_EQ(TopLevelWindows(), (std::vector<HWND>{own, foreign})) << "own windows first, each once";
  EXPECT_TRUE(IsWindow(foreign));
  EXPECT_EQ(ClassOf(foreign), L"KSMainFrameClass");
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(foreign, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(peer.pid()));

  ASSERT_TRUE(PostMessageW(foreign, 1999, 7, -9));
  EXPECT_EQ(peer.ReadLine(), "1999 7 -9") << "lands in the owner's queue";
  ASSERT_TRUE(PostMessageW(foreign, 0x7FFF, 0, 0));
  EXPECT_EQ(peer.ReadLine(), "32767 0 0");
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(CrossProcessWindowTest, TheWindowsOfAnEndedProcessAreGone) {
  win32::testing::ChildProcess peer(ZEL_WINDOW_PEER_PATH, {"PeerClass"});
  const HWND foreign = WindowOf(peer);
  ASSERT_NE(foreign, nullptr);
  kill(peer.pid(), SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(peer.pid()), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
  EXPECT_TRUE(TopLevelWindows().empty());
  EXPECT_FALSE(IsWindow(foreign));
  SetLastError(0);
  EXPECT_EQ(GetClassNameW(foreign, nullptr, 0), 0);
  EXPECT_EQ(GetWindowThreadProcessId(foreign, nullptr), 0u);
  EXPECT_FALSE(PostMessageW(foreign, 1999, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(CrossProcessWindowTest, AWindowDestroyedAtTheProgramsEndLeavesTheList) {
  win32::testing::ChildProcess peer(ZEL_WINDOW_PEER_PATH, {"PeerClass"});
  const HWND foreign = WindowOf(peer);
  ASSERT_NE(foreign, nullptr);
  ASSERT_TRUE(PostMessageW(foreign, 0x7FFF, 0, 0));
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_TRUE(TopLevelWindows().empty());
}

// The process id is taken once per process, and again in a forked child: to
// the child the parent's window is another process's, so a message posted to
// it crosses to the parent instead of landing in the child's copy of the queue.
std::atomic<bool> g_crossed{false};

LRESULT CALLBACK CrossedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER && wParam == 9) g_crossed = true;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(CrossProcessWindowTest, AForkedChildKnowsItsOwnProcessId) {
  const HWND parents = OwnWindow(L"ForkClass", CrossedProc);
  ASSERT_TRUE(PostMessageW(parents, WM_USER, 1, 0));  // the parent's id is known now
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);  // a child that hangs ends
    if (!PostMessageW(parents, WM_USER, 9, 0)) _exit(1);
    MSG msg = {};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.wParam == 9) _exit(2);  // taken for its own
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(win32::testing::PumpUntil([] { return g_crossed.load(); })) << "the message reached the parent";
}

}  // namespace
