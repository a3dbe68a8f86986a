// Shared state of windows, classes, message queues and timers. Everything
// here is guarded by the state lock (sync.h); functions ending in "Locked"
// expect it held. Window procedures are always called without it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sync.h"
#include "win32/window.h"

namespace win32::internal {

struct WindowClass {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  int windows = 0;  // live windows of the class
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  HICON small_icon = nullptr;
};

struct Timer {
  HWND hwnd;  // null for a thread timer
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  uint64_t due;             // the clock time of its next expiry
  bool ready = false;       // a WM_TIMER is pending
  uint64_t ready_since = 0; // expiry that made it pending: pending timers come out in this order
};

// A message sent from another thread; the sender waits on `done`.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

// The message queue of one thread, made when the thread first needs it and
// dropped (with the thread's windows) when the thread ends.
struct Queue {
  DWORD thread_id = 0;
  std::deque<MSG> posted;
  std::deque<SentMessage*> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
};

struct Window {
  HWND hwnd = nullptr;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  Queue* queue = nullptr;
  HWND parent = nullptr;        // set for child windows
  HWND owner = nullptr;         // set for owned top-level windows
  std::vector<HWND> children;   // z-order, top first
  DWORD style = 0;              // WS_VISIBLE, WS_DISABLED, WS_MINIMIZE, WS_MAXIMIZE are the state
  DWORD ex_style = 0;           // WS_EX_TOPMOST is the state
  RECT rect = {};               // in the parent's client area; screen for top-level windows
  std::wstring text;
  LONG_PTR user_data = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  bool destroying = false;
  uint64_t hosted = 0;  // the hosted process that made it (hosted_process.h); 0 for this one
  int owned = 0;        // windows it owns
};

struct Windowing {
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> top_level;  // z-order, top first: topmost windows, then the others
  std::unordered_map<DWORD, Queue*> queues;
  std::map<std::wstring, std::unique_ptr<WindowClass>> classes;  // by folded name
  HWND foreground = nullptr;
  HWND focus = nullptr;
  uintptr_t next_hwnd = 0x10010;
  UINT_PTR next_thread_timer = 0x7F00;
  std::function<void(HWND)> cancel_mode_hook;
  std::vector<HWND> cancel_mode_log;
};

Windowing& State();

// Names of classes, atoms and windows compare without regard to case.
std::wstring FoldCase(const wchar_t* text);

Window* LookupLocked(HWND hwnd);
// As LookupLocked, and sets ERROR_INVALID_WINDOW_HANDLE when there is none.
Window* FindWindowLocked(HWND hwnd);
Queue& CurrentQueueLocked();
Queue* CurrentQueueIfAnyLocked();

// Removes a window and what is left of its children without calling any
// procedure: timers, queued messages and state that named it go too.
void FreeWindowLocked(Window& window);
// Frees every window for which `which` holds, as FreeWindowLocked, top-level
// windows from the bottom of the z-order up.
void FreeWindowsLocked(const std::function<bool(const Window&)>& which);
// Called by FreeWindowLocked: drops the window's timers and posted messages.
void DropWindowMessagesLocked(Queue& queue, HWND hwnd);

// User atoms: window classes and registered messages share them.
ATOM AddUserAtomLocked(const wchar_t* name);

// For the popup menus: DefWindowProcW's WM_CANCELMODE calls this
// hook with the window, which ends a popup menu that the window owns.
void SetCancelModeHook(std::function<void(HWND)> hook);

// For the test driver.
// Whether the calling thread's queue has a message to hand out now.
bool HasMessageLocked(Queue& queue);
// Blocks the calling thread until its queue has a message to hand out, the
// real-time deadline passes, or something wakes it.
void WaitForMessage(std::chrono::steady_clock::time_point deadline);
// The earliest expiry of any timer within (after, up_to].
std::optional<uint64_t> NextTimerDue(uint64_t after, uint64_t up_to);
// Frees every window (no procedures called), empties every queue and timer
// list, forgets classes and window state.
void DiscardWindowing();

}  // namespace win32::internal
