// Process handles on processes that are not our children: watched, never reaped.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "win32/src/process_object.h"

namespace {

TEST(ProcessHandleTest, AnotherProcessIsWatchedUntilItEnds) {
  // The child sleeps in pause() until a signal, so it stays alive until the kill below.
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  // The handle is made for the forked pid, and GetProcessId gives that pid back.
  HANDLE process = win32::internal::AddProcessHandle(pid);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(GetProcessId(process), static_cast<DWORD>(pid));
  DWORD code = 0;
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // The handle is signaled once the child has ended, even though it is still an unreaped zombie.
  EXPECT_EQ(WaitForSingleObject(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));  // ended, not yet reaped
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  // After SIGKILL the exit code reads as 0, not as the signal number.
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(CloseHandle(process));
  // Reaping is left to its parent.
  int status = 0;
  // waitpid still finds the child, so neither the handle nor CloseHandle reaped it.
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(ProcessHandleTest, APidWithoutProcessGivesNoHandle) {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Reaped here, so the pid no longer names a process.
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  SetLastError(0);
  EXPECT_EQ(win32::internal::AddProcessHandle(pid), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(win32::internal::AddProcessHandle(0), nullptr);
}

TEST(ProcessHandleTest, OnlyProcessHandlesHaveExitCodes) {
  // A thread handle can be waited on and closed like a process handle, but the process-only calls
  // reject it.
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(thread, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcessId(thread), 0u);
  CloseHandle(thread);
}

}  // namespace
