// Threads, waits and ticks behave as on Windows.
#include <windows.h>
#include <process.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "win32/clock.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/debug_output_driver.h"
#include "win32/testing/message_driver.h"

namespace {

// A thread body that runs until the test releases it.
struct Gate {
  // The test sets release to let every waiting body go on. started and thread_id are atomics
  // because the test thread reads them while the body writes them.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  std::atomic<DWORD> thread_id{0};
};

DWORD WINAPI GatedBody(LPVOID param) {
  auto* gate = static_cast<Gate*>(param);
  gate->thread_id = GetCurrentThreadId();
  gate->started = true;
  gate->released.wait();
  return 17;
}

// The CRT body returns one more than GatedBody, so 17 against 18 shows which entry point ran.
unsigned __stdcall GatedCrtBody(void* param) { return GatedBody(param) + 1; }

TEST(Thread, RunsAfterResumeAndReportsItsExitCode) {
  struct Case {
    const char* name;
    bool crt;
    DWORD exit_code;
  };
  const Case cases[] = {{"CreateThread", false, 17}, {"_beginthreadex", true, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    DWORD id = 0;
    HANDLE thread;
    if (c.crt) {
      unsigned crt_id = 0;
      thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, GatedCrtBody, &gate, CREATE_SUSPENDED, &crt_id));
      id = crt_id;
    } else {
      thread = CreateThread(nullptr, 0, GatedBody, &gate, CREATE_SUSPENDED, &id);
    }
    ASSERT_NE(thread, nullptr);
    // The 20 ms wait must time out, because a suspended thread cannot end.
    EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(gate.started) << "a suspended thread does not run";
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

    // ResumeThread returns the previous suspend count: 1 when it releases the suspended thread,
    // then 0 because the thread is already running.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    gate.release.set_value();
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(gate.thread_id.load(), id) << "the id given at creation is the thread's own";
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(thread));
  }
}

TEST(Thread, ClosingTheHandleOfARunningThreadLeavesItRunning) {
  Gate gate;
  std::promise<void> finished;
  struct Args {
    Gate* gate;
    std::promise<void>* finished;
  } args{&gate, &finished};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* a = static_cast<Args*>(p);
        GatedBody(a->gate);
        a->finished->set_value();
        return 0;
      },
      &args, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Closing the handle does not stop the thread, and the finished promise is the only way left to
  // know it has ended.
  EXPECT_TRUE(CloseHandle(thread));
  gate.release.set_value();
  finished.get_future().wait();
  EXPECT_TRUE(gate.started);
}

TEST(Thread, WaitForStartedThreadsEndsOnlyAfterEveryRoutineReturned) {
  Gate gate;
  std::atomic<bool> returned{false};
  struct Args {
    Gate* gate;
    std::atomic<bool>* returned;
  } args{&gate, &returned};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* a = static_cast<Args*>(p);
        GatedBody(a->gate);
        a->returned->store(true);
        return 0;
      },
      &args, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  // With a limit of 20 ms, the wait returns false while a body is still held. Without a limit, it
  // returns only after the routine has returned.
  EXPECT_FALSE(win32::testing::WaitForStartedThreads(20)) << "the routine is still held";
  gate.release.set_value();
  EXPECT_TRUE(win32::testing::WaitForStartedThreads());
  EXPECT_TRUE(returned.load());
}

TEST(Thread, ClosedAndUnknownHandlesFail) {
  // The thread may still be running when its only handle is closed, and every case must fail with
  // ERROR_INVALID_HANDLE.
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  ASSERT_TRUE(CloseHandle(thread));
  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"wait", [&] { return WaitForSingleObject(thread, INFINITE) == WAIT_FAILED; }},
      {"close", [&] { return !CloseHandle(thread); }},
      {"resume", [&] { return ResumeThread(thread) == static_cast<DWORD>(-1); }},
      {"exit code", [&] {
         DWORD code;
         return !GetExitCodeThread(thread, &code);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_TRUE(c.call());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST(Thread, IdsAreStablePerThreadAndDistinct) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  // A thread started through std::thread also has its own nonzero id.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

TEST(Ticks, TickCountWrapsAfter49Days) {
  win32::testing::ManualClockScope clock;
  // This moves the clock so that milliseconds mod 2^32 equal 2^32 − 10. For example, if the
  // reading mod 2^32 is 1000, the step is 2^32 − 1010. Adding 20 more then wraps GetTickCount to
  // 10, while GetTickCount64 keeps counting past 2^32.
  const uint64_t to_wrap = (uint64_t{1} << 32) - 10 - (win32::ClockNowMs() % (uint64_t{1} << 32));
  win32::clock_internal::AdvanceManual(to_wrap);
  const DWORD before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFF6u);
  win32::clock_internal::AdvanceManual(20);
  EXPECT_EQ(GetTickCount(), 10u);
  EXPECT_EQ(GetTickCount() - before, 20u) << "unsigned differences survive the wrap";
  EXPECT_EQ(GetTickCount64() % (uint64_t{1} << 32), 10u);
  EXPECT_GT(GetTickCount64(), uint64_t{1} << 32);
}

TEST(Ticks, SleepWithTheManualClockLastsUntilTheClockHasMoved) {
  win32::testing::ManualClockScope clock;
  // Waiting until the blocked count rises makes sure that Sleep has fixed its end on the clock
  // before the clock is moved. If the clock moved first, the sleep would start from the later
  // time.
  const int blocked_before = win32::testing::BlockedThreadCount();
  HANDLE sleeper = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        Sleep(1000);
        return 0;
      },
      nullptr, 0, nullptr);
  // Once the sleeper blocks, its end is fixed on the clock.
  while (win32::testing::BlockedThreadCount() == blocked_before) std::this_thread::yield();
  // At 999 of 1000 ms the sleeper must still be blocked; the last millisecond ends the sleep.
  win32::clock_internal::AdvanceManual(999);
  EXPECT_EQ(WaitForSingleObject(sleeper, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  win32::clock_internal::AdvanceManual(1);
  EXPECT_EQ(WaitForSingleObject(sleeper, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(sleeper);
}

TEST(DebugOutput, WrittenToStderrOnlyWhenAskedFor) {
  struct Case {
    const char* name;
    bool enabled;
    std::string expected;
  };
  // When enabled, the wide text comes out as its UTF-8 bytes, and the two texts are joined with
  // nothing added between them.
  const Case cases[] = {{"silent", false, ""}, {"enabled", true, "wide \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80|narrow"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.enabled) {
      setenv("ZEL_DEBUG_OUTPUT", "1", 1);
    } else {
      unsetenv("ZEL_DEBUG_OUTPUT");
    }
    testing::internal::CaptureStderr();
    OutputDebugStringW(L"wide \u00e9\u20ac\U0001F600|");
    OutputDebugStringA("narrow");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
  // The variable is cleared so that later tests do not write debug text to stderr.
  unsetenv("ZEL_DEBUG_OUTPUT");
}

// A capture keeps each text written from any thread while it lives, whether
// or not stderr gets them.
TEST(DebugOutput, CaptureKeepsEachTextWhileItLives) {
  OutputDebugStringW(L"before");
  std::vector<std::string> texts;
  {
    win32::testing::DebugOutputCapture capture;
    OutputDebugStringW(L"wide \u00e9\r\n");
    std::thread([] { OutputDebugStringA("from a thread"); }).join();
    texts = capture.Texts();
  }
  OutputDebugStringW(L"after");
  EXPECT_EQ((std::vector<std::string>{"wide \xC3\xA9\r\n", "from a thread"}), texts);
  // Text written before or after the capture's life is not kept, and a fresh capture starts empty.
  EXPECT_TRUE(win32::testing::DebugOutputCapture().Texts().empty());
}

}  // namespace
