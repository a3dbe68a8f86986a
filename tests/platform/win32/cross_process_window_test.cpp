// Top-level windows of another process: listed by EnumWindows, named by
// GetClassNameW and GetWindowThreadProcessId, reached by PostMessageW; gone
// with their process, also with a process hosted in this one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "win32/hosted_process.h"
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
  static HWND WindowOf(win32::testing::ChildProcess& peer) { return WindowsOf(peer).first; }
  // The first and the last window that the peer made.
  static std::pair<HWND, HWND> WindowsOf(win32::testing::ChildProcess& peer, int timeout_ms = 10000) {
    const std::string line = peer.ReadLine(timeout_ms);
    if (line.rfind("ready ", 0) != 0) return {};
    char* end = nullptr;
    const uintptr_t first = std::strtoull(line.c_str() + 6, &end, 16);
    const uintptr_t last = std::strtoull(end, nullptr, 16);
    return {reinterpret_cast<HWND>(first), reinterpret_cast<HWND>(last ? last : first)};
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

// What another program sees: "<process id> <class>" for each window listed, sorted.
std::vector<std::string> ListedForAnotherProgram() {
  win32::testing::ChildProcess lister(ZEL_WINDOW_PEER_PATH, {"-list"});
  std::vector<std::string> lines;
  for (std::string line = lister.ReadLine(); !line.empty() && line != "end"; line = lister.ReadLine())
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<UINT> g_hosted_messages;

LRESULT CALLBACK HostedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_hosted_messages.push_back(message);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A process that another stand-in runs inside this one (a render process of
// CEF's) takes the windows it made when it ends, as a real process does:
// their children, timers and queued messages go too, no message reaches
// them, and other programs no longer see them listed.
TEST_F(CrossProcessWindowTest, AHostedProcessThatEndsLeavesNoWindowListed) {
  const HWND own = OwnWindow(L"OwnClass");
  const uint64_t hosted = win32::NewHostedProcess();
  HWND top = nullptr;
  HWND child = nullptr;
  {
    win32::HostedProcessScope scope(hosted);
    top = OwnWindow(L"HostedClass", HostedProc);
    child = CreateWindowExW(0, L"HostedClass", L"", WS_CHILD, 0, 0, 1, 1, top, nullptr, nullptr, nullptr);
  }
  const HWND after = OwnWindow(L"AfterClass");  // this process's own again
  ASSERT_TRUE(own && top && child && after);
  ASSERT_NE(SetTimer(top, 1, 1, nullptr), 0u);
  ASSERT_TRUE(PostMessageW(top, WM_USER, 0, 0));
  const std::string self = std::to_string(GetCurrentProcessId());
  EXPECT_EQ(ListedForAnotherProgram(),
            (std::vector<std::string>{self + " AfterClass", self + " HostedClass", self + " OwnClass"}));

  g_hosted_messages.clear();
  win32::EndHostedProcess(hosted);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_TRUE(IsWindow(own));
  EXPECT_TRUE(IsWindow(after));
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(g_hosted_messages.empty());
  EXPECT_EQ(ListedForAnotherProgram(), (std::vector<std::string>{self + " AfterClass", self + " OwnClass"}));
}

constexpr UINT kDestroyOne = 0x7FFE;  // the peer destroys the window wParam names
constexpr UINT kChurn = 0x7FFD;       // the peer makes wParam windows and destroys them

// The peer's windows as EnumWindows lists them here, in the order listed.
std::vector<HWND> WindowsOfProcess(pid_t pid) {
  std::vector<HWND> found;
  for (HWND hwnd : TopLevelWindows()) {
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == static_cast<DWORD>(pid)) found.push_back(hwnd);
  }
  return found;
}

struct LookUpCase {
  const char* what;
  HWND hwnd;
  bool is_window;
  DWORD process_id;  // for a window
};

// Every look-up that takes a window of another program answers for that
// program's windows as they are now, among however many it lists.
void CheckLookUps(const std::vector<LookUpCase>& cases, win32::testing::ChildProcess& peer) {
  WPARAM sent = 0;
  for (const LookUpCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsWindow(c.hwnd), c.is_window ? TRUE : FALSE);
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(c.hwnd, &pid);
    EXPECT_EQ(thread != 0, c.is_window);
    EXPECT_EQ(pid, c.is_window ? c.process_id : 0u);
    SetLastError(0);
    ++sent;
    EXPECT_EQ(PostMessageW(c.hwnd, WM_USER + 5, sent, 0), c.is_window ? TRUE : FALSE);
    if (!c.is_window) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    } else if (pid == static_cast<DWORD>(peer.pid())) {
      EXPECT_EQ(peer.ReadLine(), std::to_string(WM_USER + 5) + " " + std::to_string(sent) + " 0") << "reached it";
    }
  }
}

// The handle of a window the process never made.
HWND NeverMade(pid_t pid) { return reinterpret_cast<HWND>((static_cast<uintptr_t>(pid) << 32) | 0xFFFFFFF0u); }

TEST_F(CrossProcessWindowTest, LookUpsAmongFiftyThousandWindowsOfAnotherProgram) {
  constexpr size_t kWindows = 50000;
  const HWND own = OwnWindow(L"OwnClass");
  win32::testing::ChildProcess peer(ZEL_WINDOW_PEER_PATH, {"ManyClass", std::to_string(kWindows)});
  const auto [first, last] = WindowsOf(peer, 300000);
  ASSERT_NE(first, nullptr);
  const std::vector<HWND> listed = WindowsOfProcess(peer.pid());
  ASSERT_EQ(listed.size(), kWindows) << "EnumWindows lists each once";
  EXPECT_EQ(TopLevelWindows().front(), own) << "own windows first";
  EXPECT_EQ(ClassOf(listed[kWindows / 2]), L"ManyClass");

  const HWND destroyed = listed[kWindows / 3];
  ASSERT_TRUE(PostMessageW(first, kDestroyOne, reinterpret_cast<WPARAM>(destroyed), 0));
  ASSERT_FALSE(peer.ReadLine().empty()) << "the peer destroyed it";
  const DWORD pid = static_cast<DWORD>(peer.pid());
  CheckLookUps(
      {
          {"its first window", first, true, pid},
          {"its last window", last, true, pid},
          {"one in the middle", listed[kWindows / 2], true, pid},
          {"one it destroyed", destroyed, false, 0},
          {"a handle it never gave", NeverMade(peer.pid()), false, 0},
          {"a handle of no process", reinterpret_cast<HWND>(uintptr_t{0x7FFFFFFF} << 32 | 0x10010), false, 0},
          {"this process's own", own, true, GetCurrentProcessId()},
      },
      peer);
  EXPECT_EQ(WindowsOfProcess(peer.pid()).size(), kWindows - 1);
}

// A program that keeps changing its windows: what it appended is read on,
// and its list rewritten meanwhile (once most of it is stale) read anew.
TEST_F(CrossProcessWindowTest, LookUpsFollowAnotherProgramThatKeepsChangingItsWindows) {
  win32::testing::ChildProcess peer(ZEL_WINDOW_PEER_PATH, {"ChangingClass", "3"});
  const auto [first, last] = WindowsOf(peer);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(WindowsOfProcess(peer.pid()).size(), 3u);
  const DWORD pid = static_cast<DWORD>(peer.pid());
  for (WPARAM churn : {WPARAM{1}, WPARAM{20}, WPARAM{300}}) {
    SCOPED_TRACE(churn);
    ASSERT_TRUE(PostMessageW(first, kChurn, churn, 0));
    ASSERT_FALSE(peer.ReadLine().empty());
    const std::vector<HWND> listed = WindowsOfProcess(peer.pid());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.front(), first);
    EXPECT_EQ(listed.back(), last);
    CheckLookUps({{"its first window", first, true, pid}, {"its last window", last, true, pid}}, peer);
  }
  ASSERT_TRUE(PostMessageW(first, kDestroyOne, reinterpret_cast<WPARAM>(last), 0));
  ASSERT_FALSE(peer.ReadLine().empty());
  CheckLookUps({{"its first window", first, true, pid}, {"the last, destroyed", last, false, 0}}, peer);
  EXPECT_EQ(WindowsOfProcess(peer.pid()).size(), 2u);
}

}  // namespace
