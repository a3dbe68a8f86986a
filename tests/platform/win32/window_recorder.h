// A window class whose procedure records every message and can be told how
// to answer some of them; the fixture leaves the windowing state clean.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"

namespace win32_test {

struct Event {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
  DWORD tick;
};

class Recorder {
 public:
  using Handler = std::function<LRESULT(HWND, WPARAM, LPARAM)>;

  static Recorder*& Current() {
    static Recorder* current = nullptr;
    return current;
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorder* self = Current();
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->events_.push_back(Event{hwnd, message, wParam, lParam, GetCurrentThreadId(), GetTickCount()});
      auto it = self->handlers_.find(message);
      if (it != self->handlers_.end()) handler = it->second;
    }
    return handler ? handler(hwnd, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
  }

  void On(UINT message, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[message] = std::move(handler);
  }

  std::vector<Event> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  // Messages of one window (any window for null), limited to `only` when given.
  std::vector<UINT> Messages(HWND hwnd = nullptr, const std::vector<UINT>& only = {}) const {
    std::vector<UINT> out;
    for (const Event& e : Events()) {
      if (hwnd && e.hwnd != hwnd) continue;
      if (!only.empty() && std::find(only.begin(), only.end(), e.message) == only.end()) continue;
      out.push_back(e.message);
    }
    return out;
  }

  // wParam of every recorded `message`, in order.
  std::vector<WPARAM> Params(UINT message) const {
    std::vector<WPARAM> out;
    for (const Event& e : Events()) {
      if (e.message == message) out.push_back(e.wParam);
    }
    return out;
  }

  // (window, message) pairs of the listed messages, in order.
  std::vector<std::pair<HWND, UINT>> Sequence(const std::vector<UINT>& only) const {
    std::vector<std::pair<HWND, UINT>> out;
    for (const Event& e : Events()) {
      if (std::find(only.begin(), only.end(), e.message) != only.end()) out.emplace_back(e.hwnd, e.message);
    }
    return out;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::map<UINT, Handler> handlers_;
};

constexpr const wchar_t* kRecorderClass = L"Recorder";

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Current() = &recorder;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Recorder::Proc;
    wc.lpszClassName = kRecorderClass;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }

  void TearDown() override {
    win32::testing::ResetWindowing();
    Recorder::Current() = nullptr;
  }

  HWND Make(DWORD style = 0, HWND parent = nullptr, const wchar_t* title = L"", LPVOID param = nullptr,
            DWORD ex_style = 0) {
    return CreateWindowExW(ex_style, kRecorderClass, title, style, 0, 0, 100, 50, parent, nullptr, nullptr, param);
  }

  HWND MakeChild(HWND parent, DWORD style = WS_VISIBLE) { return Make(WS_CHILD | style, parent); }

  Recorder recorder;
};

// The same with time standing still until the test moves it.
class ClockedWindowTest : public WindowTest {
 protected:
  win32::testing::ManualClockScope clock;
};

}  // namespace win32_test
