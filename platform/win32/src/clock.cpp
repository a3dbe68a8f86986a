/*
 * Supplies a millisecond tick from the steady clock and the wall time as a FILETIME (100 ns units
 * since 1601); both can be replaced by manual values. UseManual, UseReal and AdvanceManual change
 * the manual clock and then call the single change listener, which is copied out of its lock first
 * so the listener may replace itself. AdvanceManual moves both clocks together: 5 ms adds 5 to the
 * tick and 50000 to the wall time.
 */
#include "win32/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace win32 {
namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_ms{0};
std::atomic<uint64_t> g_manual_wall{0};

std::mutex& ListenerMutex() {
  static std::mutex m;
  return m;
}
std::function<void()>& Listener() {
  static std::function<void()> f;
  return f;
}

void NotifyChange() {
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> lock(ListenerMutex());
    f = Listener();
  }
  if (f) f();
}

}  // namespace

uint64_t ClockNowMs() {
  if (g_manual.load()) return g_manual_ms.load();
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t ClockWallFileTime() {
  if (g_manual.load()) return g_manual_wall.load();
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  // One microsecond is ten 100 ns FILETIME units.
  return kUnixEpochAsFileTime + static_cast<uint64_t>(us) * 10;
}

bool ClockIsManual() { return g_manual.load(); }

namespace clock_internal {

void UseManual(uint64_t now_ms, uint64_t wall_filetime) {
  g_manual_ms.store(now_ms);
  g_manual_wall.store(wall_filetime);
  // The flag is stored after both values, so a reader that sees manual mode also sees the new
  // values.
  g_manual.store(true);
  NotifyChange();
}

void UseReal() {
  g_manual.store(false);
  NotifyChange();
}

void AdvanceManual(uint64_t ms) {
  g_manual_ms.fetch_add(ms);
  g_manual_wall.fetch_add(ms * 10000ULL);
  NotifyChange();
}

void SetChangeListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(ListenerMutex());
  Listener() = std::move(listener);
}

}  // namespace clock_internal
}  // namespace win32
