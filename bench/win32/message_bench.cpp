// Cost of the Win32 stand-in's message loop: posting and dispatching, from
// the window's own thread and from workers, and timer dispatch.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "win32/clock.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"

namespace {

size_t g_handled = 0;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER || message == WM_TIMER) {
    ++g_handled;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = L"BenchWindow";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"BenchWindow", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

void DispatchOne(MSG* msg) {
  TranslateMessage(msg);
  DispatchMessageW(msg);
}

void BM_PostAndDispatchOnOneThread(benchmark::State& state) {
  HWND hwnd = MakeWindow();
  g_handled = 0;
  MSG msg;
  for (auto _ : state) {
    PostMessageW(hwnd, WM_USER, 1, 2);
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    DispatchOne(&msg);
  }
  if (g_handled != static_cast<size_t>(state.iterations())) state.SkipWithError("messages lost");
  state.SetItemsProcessed(state.iterations());
  win32::testing::ResetWindowing();
}
BENCHMARK(BM_PostAndDispatchOnOneThread);

// Each worker posts its share (range 1); the window's thread takes them with GetMessageW.
// 4 x 2000 stays below the queue limit, 4 x 25000 keeps the queue full.
// A worker that finds the queue full (10000 messages) tries again.
void BM_PostFromWorkers(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  const int per_worker = static_cast<int>(state.range(1));
  HWND hwnd = MakeWindow();
  MSG msg;
  for (auto _ : state) {
    g_handled = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
      threads.emplace_back([hwnd, per_worker] {
        for (int i = 0; i < per_worker; ++i) {
          while (!PostMessageW(hwnd, WM_USER, i, 0)) std::this_thread::yield();
        }
      });
    }
    while (g_handled < static_cast<size_t>(workers) * per_worker && GetMessageW(&msg, nullptr, 0, 0)) {
      DispatchOne(&msg);
    }
    for (std::thread& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * workers * per_worker);
  win32::testing::ResetWindowing();
}
BENCHMARK(BM_PostFromWorkers)->Args({4, 2000})->Args({4, 25000})->UseRealTime()->Unit(benchmark::kMillisecond);

// N timers fall due together; each round moves the manual clock one period
// and dispatches the N WM_TIMER messages.
void BM_TimerDispatch(benchmark::State& state) {
  const int timers = static_cast<int>(state.range(0));
  win32::testing::ManualClockScope clock;
  HWND hwnd = MakeWindow();
  for (int id = 1; id <= timers; ++id) SetTimer(hwnd, id, 10, nullptr);
  g_handled = 0;
  MSG msg;
  for (auto _ : state) {
    win32::clock_internal::AdvanceManual(10);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchOne(&msg);
  }
  if (g_handled != static_cast<size_t>(state.iterations() * timers)) state.SkipWithError("timers missed");
  state.SetItemsProcessed(state.iterations() * timers);
  win32::testing::ResetWindowing();
}
BENCHMARK(BM_TimerDispatch)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
