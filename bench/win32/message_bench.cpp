// Cost of the Win32 stand-in's message loop: posting and dispatching, from
// the window's own thread and from workers, and timer dispatch. A bare
// mutex-and-deque queue runs beside them as the baseline; the post-and-
// dispatch rate is printed as a ratio to it, so that a regression of the
// message path shows whatever the machine's speed.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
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

// The baseline: the least a locked queue costs per message (one lock to post,
// one to take, a call of the window procedure).
void BM_BaselineMutexAndDeque(benchmark::State& state) {
  std::mutex mutex;
  std::deque<MSG> posted;
  g_handled = 0;
  MSG msg = {};
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      posted.push_back(MSG{nullptr, WM_USER, 1, 2, 0, {}});
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      msg = posted.front();
      posted.pop_front();
    }
    benchmark::DoNotOptimize(CountingProc(msg.hwnd, msg.message, msg.wParam, msg.lParam));
  }
  if (g_handled != static_cast<size_t>(state.iterations())) state.SkipWithError("messages lost");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineMutexAndDeque);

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

// Keeps each benchmark's mean rate of items for the ratio.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (run.error_occurred || rate == run.counters.end()) continue;
      // Repetitions reported as aggregates only: their mean stands for them.
      const bool mean_of_repetitions = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.run_type != Run::RT_Iteration && !mean_of_repetitions) continue;
      Mean& mean = rates_[run.run_name.str()];
      mean.sum += rate->second;
      ++mean.count;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Rate(const std::string& name) const {
    const auto it = rates_.find(name);
    return it == rates_.end() || it->second.count == 0 ? 0.0 : it->second.sum / it->second.count;
  }

 private:
  struct Mean {
    double sum = 0;
    int count = 0;
  };
  std::map<std::string, Mean> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Rate("BM_PostAndDispatchOnOneThread");
  const double baseline = reporter.Rate("BM_BaselineMutexAndDeque");
  if (ours > 0 && baseline > 0) {
    std::printf("post and dispatch on one thread: %.2f M msgs/s, bare mutex-and-deque queue: %.2f M msgs/s, "
                "ratio %.3f\n",
                ours / 1e6, baseline / 1e6, ours / baseline);
  }
  benchmark::Shutdown();
  return 0;
}
