// The helper libraries: crash reporting, the mouse hook and screen capture.
#include <signal.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "FaultCatch.h"
#include "PointerWatch.h"
#include "dlls/testing/pointer_watch_driver.h"
#include "dlls/testing/prscrn_driver.h"
#include "win32/testing/message_driver.h"

namespace {

// A no-op whose address identifies the test's own SIGSEGV handler.
void Handler(int) {}

TEST(FaultCatchTest, CleanupPutsBackTheHandlersItReplaced) {
  struct sigaction own = {};
  own.sa_handler = Handler;
  struct sigaction saved[2];
  // Installs Handler and saves the previous SIGSEGV and SIGTERM handlers so the end of the test
  // can put SIGSEGV back.
  sigaction(SIGSEGV, &own, &saved[0]);
  sigaction(SIGTERM, nullptr, &saved[1]);
  // Cleanup before any initialize has nothing to restore and reports false.
  EXPECT_FALSE(FctCleanup());
  ASSERT_TRUE(FctInitializeWithDefaultSettings());
  struct sigaction now = {};
  sigaction(SIGSEGV, nullptr, &now);
  // After initializing, the library owns SIGSEGV but leaves SIGTERM alone.
  EXPECT_NE(now.sa_handler, &Handler);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, saved[1].sa_handler) << "a TERM signal is no crash";
  EXPECT_TRUE(FctCleanup());
  sigaction(SIGSEGV, nullptr, &now);
  // Cleanup reinstates the handler that was current when initialize ran.
  EXPECT_EQ(now.sa_handler, &Handler);
  sigaction(SIGSEGV, &saved[0], nullptr);
}

TEST(FaultCatchDeathTest, ACrashWritesTheSignalAndAStackTrace) {
  // The threadsafe style runs the death test in a fresh run of the test binary, not a forked copy
  // of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        FctInitializeWithDefaultSettings();
        raise(SIGSEGV);
      },
      "SIGSEGV.*received by PID");
}

class PointerWatchTest : public ::testing::Test {
 protected:
  // Counts message 1204, the number the test registers with PWAPI_ResetMessageWindow. events is
  // static because a window procedure is.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 1204) ++events;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"Watched";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"Watched", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    events = 0;
  }
  void TearDown() override {
    pointer_watch::testing::ResetPointerWatch();
    win32::testing::ResetWindowing();
  }
  HWND window = nullptr;
  static inline int events = 0;
};

TEST_F(PointerWatchTest, MouseEventsArePostedOnlyWhileHookedToTheNamedWindow) {
  struct Step {
    const char* name;
    std::function<void()> action;
    bool posted;
  };
  // Steps are cumulative: each action runs on top of the earlier ones, and posted says whether
  // MoveMouse should report a post.
  const Step steps[] = {
      {"nothing set", [] {}, false},
      {"window named, no hook", [this] { PWAPI_ResetMessageWindow(window, 1204); }, false},
      {"hooked", [] { PWAPI_Hook(); }, true},
      {"unhooked", [] { PWAPI_UnHook(); }, false},
      {"hooked again", [] { PWAPI_Hook(); }, true},
      {"window destroyed", [this] { DestroyWindow(window); }, false},
  };
  int expected = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.action();
    EXPECT_EQ(pointer_watch::testing::MoveMouse(), step.posted);
    // Pumping delivers any posted message to Proc before the count is compared.
    win32::testing::PumpUntilIdle();
    expected += step.posted ? 1 : 0;
    EXPECT_EQ(events, expected);
  }
  // UnHook succeeds once while hooked and fails when already unhooked.
  EXPECT_TRUE(PWAPI_UnHook());
  EXPECT_FALSE(PWAPI_UnHook());
}

using PrScrnFn = BYTE(__cdecl*)(int, int, int, int);

TEST(PrScrnTest, TheUsersAnswerDecidesTheResultAndTheClipboard) {
  prscrn::testing::ResetPrScrn();
  HMODULE library = LoadLibraryW(L"C:/Program/PrScrn.dll");
  ASSERT_NE(library, nullptr);
  auto capture = reinterpret_cast<PrScrnFn>(GetProcAddress(library, "PrScrn"));
  ASSERT_NE(capture, nullptr);
  // Until SetCaptureResult(true), the capture returns 0; afterwards it returns 1 and puts one
  // capture on the clipboard. Calls records both invocations.
  EXPECT_EQ(capture(0, 0, 0, 4), 0);
  prscrn::testing::SetCaptureResult(true);
  EXPECT_EQ(capture(0, 0, 0, 4), 1);
  EXPECT_EQ(prscrn::testing::CapturesOnClipboard(), 1);
  const auto calls = prscrn::testing::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], (std::array<int, 4>{0, 0, 0, 4}));
  FreeLibrary(library);
  prscrn::testing::ResetPrScrn();
}

}  // namespace
