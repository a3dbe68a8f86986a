// Look-ups of another program's windows: GetWindowThreadProcessId, IsWindow
// and a post (WM_NULL, which the owner ignores) on one window of a program
// that lists 1 or 50,000 windows, and EnumWindows over all of them (per
// window listed). A look-up should cost the same whatever the number of
// windows listed, and an enumeration the same per window.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win32/testing/child_process.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

// A runtime folder of the benchmark's own, for the whole run.
void UseOwnRuntimeFolder() {
  static win32::testing::TempDir* dir = new win32::testing::TempDir();
  static win32::testing::EnvScope* runtime = new win32::testing::EnvScope("XDG_RUNTIME_DIR", dir->path().c_str());
  (void)runtime;
}

std::vector<HWND> ListedWindows() {
  std::vector<HWND> windows;
  EnumWindows([](HWND h, LPARAM l) { return reinterpret_cast<std::vector<HWND>*>(l)->push_back(h), TRUE; },
              reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// A window in the middle of those that a peer listing `count` windows made;
// null when the peer could not be started. Peers live for the whole run.
HWND WindowOfPeerWith(int count) {
  static std::map<int, std::unique_ptr<win32::testing::ChildProcess>> peers;
  static std::map<int, HWND> middle;
  if (auto it = middle.find(count); it != middle.end()) return it->second;
  UseOwnRuntimeFolder();
  auto peer = std::make_unique<win32::testing::ChildProcess>(ZEL_WINDOW_PEER_PATH,
                                                             std::vector<std::string>{"BenchPeer", std::to_string(count)});
  if (peer->ReadLine(300000).rfind("ready ", 0) != 0) return nullptr;
  std::vector<HWND> own;
  for (HWND hwnd : ListedWindows()) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == static_cast<DWORD>(peer->pid())) own.push_back(hwnd);
  }
  if (own.size() != static_cast<size_t>(count)) return nullptr;
  peers[count] = std::move(peer);
  return middle[count] = own[own.size() / 2];
}

void BM_ForeignGetWindowThreadProcessId(benchmark::State& state) {
  const HWND hwnd = WindowOfPeerWith(static_cast<int>(state.range(0)));
  if (!hwnd) return state.SkipWithError("no peer");
  DWORD pid = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GetWindowThreadProcessId(hwnd, &pid));
  if (pid == 0) state.SkipWithError("not found");
}
BENCHMARK(BM_ForeignGetWindowThreadProcessId)->Arg(1)->Arg(50000);

void BM_ForeignIsWindow(benchmark::State& state) {
  const HWND hwnd = WindowOfPeerWith(static_cast<int>(state.range(0)));
  if (!hwnd) return state.SkipWithError("no peer");
  BOOL found = FALSE;
  for (auto _ : state) benchmark::DoNotOptimize(found = IsWindow(hwnd));
  if (!found) state.SkipWithError("not found");
}
BENCHMARK(BM_ForeignIsWindow)->Arg(1)->Arg(50000);

void BM_ForeignPostMessage(benchmark::State& state) {
  const HWND hwnd = WindowOfPeerWith(static_cast<int>(state.range(0)));
  if (!hwnd) return state.SkipWithError("no peer");
  BOOL posted = TRUE;
  for (auto _ : state) posted &= PostMessageW(hwnd, WM_NULL, 0, 0);
  if (!posted) state.SkipWithError("not posted");
}
BENCHMARK(BM_ForeignPostMessage)->Arg(1)->Arg(50000);

// Every window listed, with its owner looked up, as a program looking for
// another's window does.
void BM_EnumWindowsWithOwners(benchmark::State& state) {
  if (!WindowOfPeerWith(1) || !WindowOfPeerWith(50000)) return state.SkipWithError("no peer");
  size_t listed = 0;
  for (auto _ : state) {
    listed = 0;
    EnumWindows(
        [](HWND hwnd, LPARAM l) {
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          ++*reinterpret_cast<size_t*>(l);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&listed));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * listed));
  state.counters["windows"] = static_cast<double>(listed);
}
BENCHMARK(BM_EnumWindowsWithOwners)->Unit(benchmark::kMillisecond);

}  // namespace
