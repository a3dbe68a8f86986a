// Another process opened by its id: its executable's path, its end by
// TerminateProcess, the wait for that end, and the test hooks.
#include <windows.h>
#include <psapi.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "win32/testing/child_process.h"
#include "win32/testing/process_driver.h"

namespace {

// Resolves the peer's path with realpath, which is the form the module query must report, and
// widens it byte by byte; if realpath fails, the expected path is empty.
std::wstring PeerPath() {
  char real[PATH_MAX];
  const std::string path = realpath(ZEL_WINDOW_PEER_PATH, real) ? real : "";
  return std::wstring(path.begin(), path.end());
}

class ProcessAccessTest : public ::testing::Test {
 protected:
  // Waits for the peer's "ready" line before each test, so its pid names a running process that
  // has finished starting.
  void SetUp() override {
    ASSERT_EQ(peer.ReadLine(), "ready");
    pid = static_cast<DWORD>(peer.pid());
  }
  // Built with the fixture, so every test gets its own peer process.
  win32::testing::ChildProcess peer{ZEL_WINDOW_PEER_PATH, {"-"}};
  DWORD pid = 0;
};

TEST_F(ProcessAccessTest, TheExecutablesPathNeedsTheQueryRightsAndIsCutToTheBuffer) {
  HANDLE query = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  ASSERT_NE(query, nullptr);
  wchar_t path[PATH_MAX];
  const std::wstring expected = PeerPath();
  // The full-size call returns the path's length without the terminator.
  EXPECT_EQ(GetModuleFileNameExW(query, nullptr, path, PATH_MAX), expected.size());
  EXPECT_EQ(path, expected);
  // A five-unit buffer holds four characters and the terminator, so the call returns 4 and still
  // counts as a success.
  EXPECT_EQ(GetModuleFileNameExW(query, nullptr, path, 5), 4u) << "cut, and still a success";
  EXPECT_EQ(path, expected.substr(0, 4));
  // This handle holds only query rights, so terminating and waiting both fail with
  // ERROR_ACCESS_DENIED.
  EXPECT_FALSE(TerminateProcess(query, 0)) << "no PROCESS_TERMINATE";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(WaitForSingleObject(query, 0), WAIT_FAILED) << "no SYNCHRONIZE";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(query));

  HANDLE terminate = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(terminate, nullptr);
  // The reverse case: a terminate-only handle cannot read the executable's path.
  EXPECT_EQ(GetModuleFileNameExW(terminate, nullptr, path, PATH_MAX), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(terminate));
}

TEST_F(ProcessAccessTest, TerminationEndsTheProcessAndTheWaitSeesIt) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(process, nullptr);
  // A zero timeout on a running process returns WAIT_TIMEOUT at once.
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(TerminateProcess(process, 7));
  EXPECT_EQ(WaitForSingleObject(process, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  // The exit code reported is the one passed to TerminateProcess, 7, although the peer itself ends
  // by SIGKILL with status 128 + 9.
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(TerminateProcess(process, 0)) << "already ended";
  EXPECT_TRUE(CloseHandle(process));
  EXPECT_EQ(peer.Wait(), 128 + 9) << "SIGKILL";
  // Once Wait has reaped the peer, its pid is gone, so opening it fails with
  // ERROR_INVALID_PARAMETER rather than access denied.
  EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, pid), nullptr) << "ended: no such process";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ProcessAccessTest, TheHooksRefuseRightsAndMakeTerminationIneffective) {
  {
    // The refusal holds only inside these braces, and only for PROCESS_TERMINATE.
    win32::testing::RefusedProcessScope refused(pid, PROCESS_TERMINATE);
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, pid), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE query = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    EXPECT_NE(query, nullptr) << "only the refused rights";
    CloseHandle(query);
  }
  // From here on, TerminateProcess reports success but the peer keeps running, so the 50 ms wait
  // times out and the peer has not ended.
  win32::testing::TerminateWithoutEffectScope ineffective(pid);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(process, nullptr);
  EXPECT_TRUE(TerminateProcess(process, 0));
  EXPECT_EQ(WaitForSingleObject(process, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(peer.Ended());
  CloseHandle(process);
}

}  // namespace
