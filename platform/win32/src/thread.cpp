/*
 * Emulates Win32 threads on top of detached std::thread objects. StartThread ties each thread to a
 * ThreadObject, which becomes signaled and holds the exit code once the routine returns.
 * Suspension only applies before the routine begins: a suspended thread waits on the shared state
 * condition until ResumeThread brings its count to zero. The file also holds thread ids, sleeping
 * against the real or manual clock, tick counts, and debug output that can be captured in memory
 * and echoed to stderr.
 */
#include "win32/thread.h"

#include <process.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_record.h"
#include "handles.h"
#include "internal.h"
#include "sync.h"
#include "win32/clock.h"
#include "win32/debug_output.h"
#include "win32/error.h"

namespace {

using namespace win32::internal;

// This stays 0 until StartThread assigns an id or GetCurrentThreadId makes one.
thread_local DWORD t_thread_id = 0;

DWORD NewThreadId() {
  // Ids go 1000, 1004, 1008 and so on. The atomic gives concurrent callers distinct ids.
  static std::atomic<DWORD> next{1000};
  return next.fetch_add(4);
}

class ThreadObject : public KernelObject {
 public:
  // Waits on the handle treat the thread as signaled once its routine has returned.
  bool IsSignaled() const override { return finished; }

  // Guarded by the state lock.
  DWORD suspend_count = 0;
  bool finished = false;
  DWORD exit_code = STILL_ACTIVE;
};

// The caller holds the state lock. The result is null, with ERROR_INVALID_HANDLE, for an unknown
// handle or one that is not a thread.
std::shared_ptr<ThreadObject> FindThreadLocked(HANDLE handle) {
  auto thread = std::dynamic_pointer_cast<ThreadObject>(FindHandleLocked(handle));
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

// Threads started here whose body has not returned yet; guarded by the state lock.
int g_running_threads = 0;

HANDLE StartThread(std::function<DWORD()> body, DWORD flags, DWORD* thread_id) {
  auto thread = std::make_shared<ThreadObject>();
  thread->suspend_count = (flags & CREATE_SUSPENDED) ? 1 : 0;
  const DWORD id = NewThreadId();
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    // The count is raised before the thread exists, so RunningThreadCountLocked never misses a
    // started thread. It is undone if std::thread throws.
    ++g_running_threads;
  }
  try {
    // The lambda holds its own shared_ptr, so the object outlives a closed handle while the thread
    // runs.
    std::thread([thread, id, body = std::move(body)] {
      t_thread_id = id;
      {
        StateLock lock(StateMutex());
        while (thread->suspend_count > 0) WaitForChange(lock);
      }
      // The routine runs without the state lock.
      const DWORD code = body();
      std::lock_guard<std::mutex> lock(StateMutex());
      thread->exit_code = code;
      thread->finished = true;
      --g_running_threads;
      // This wakes blocked waits so they re-check finished and the running count.
      WakeWaiters();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(StateMutex());
    --g_running_threads;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The id is written only when the thread was started.
  if (thread_id) *thread_id = id;
  return AddHandle(thread);
}

struct DebugCapture {
  std::mutex mutex;
  bool on = false;
  std::vector<std::string> texts;
};

DebugCapture& debug_capture() {
  static DebugCapture* capture = new DebugCapture();
  return *capture;
}

void WriteDebugOutput(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(debug_capture().mutex);
    // Texts are kept only while capturing is on, whether or not they are echoed.
    if (debug_capture().on) debug_capture().texts.push_back(text);
  }
  // Any value of the variable turns on the echo to stderr.
  if (!std::getenv("ZEL_DEBUG_OUTPUT")) return;
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

namespace win32::debug_output_internal {
void SetCapturing(bool capturing) {
  std::lock_guard<std::mutex> lock(debug_capture().mutex);
  debug_capture().on = capturing;
  // Earlier captured texts are dropped both when capturing is turned on and when it is turned off.
  debug_capture().texts.clear();
}

std::vector<std::string> Captured() {
  std::lock_guard<std::mutex> lock(debug_capture().mutex);
  return debug_capture().texts;
}
}  // namespace win32::debug_output_internal

namespace win32::internal {
int RunningThreadCountLocked() { return g_running_threads; }
}  // namespace win32::internal

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId) {
  return StartThread([lpStartAddress, lpParameter] { return lpStartAddress(lpParameter); }, dwCreationFlags,
                     lpThreadId);
}

uintptr_t _beginthreadex(void*, unsigned, unsigned(__stdcall* start_address)(void*), void* arglist,
                         unsigned initflag, unsigned* thrdaddr) {
  DWORD id = 0;
  HANDLE handle =
      StartThread([start_address, arglist] { return static_cast<DWORD>(start_address(arglist)); }, initflag, &id);
  // On failure the handle is null, so 0 is returned and thrdaddr is left alone.
  if (handle && thrdaddr) *thrdaddr = id;
  return reinterpret_cast<uintptr_t>(handle);
}

DWORD ResumeThread(HANDLE hThread) {
  std::lock_guard<std::mutex> lock(StateMutex());
  std::shared_ptr<ThreadObject> thread = FindThreadLocked(hThread);
  if (!thread) return static_cast<DWORD>(-1);
  const DWORD previous = thread->suspend_count;
  // The previous count is returned. Resuming a thread that is not suspended returns 0 and changes
  // nothing. Waiters are woken only when the count reaches zero.
  if (previous > 0 && --thread->suspend_count == 0) WakeWaiters();
  return previous;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  std::lock_guard<std::mutex> lock(StateMutex());
  std::shared_ptr<ThreadObject> thread = FindThreadLocked(hThread);
  if (!thread) return FALSE;
  *lpExitCode = thread->exit_code;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  // Threads not started by StartThread, such as the main thread, get an id on their first call.
  if (t_thread_id == 0) t_thread_id = NewThreadId();
  return t_thread_id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD dwMilliseconds) {
  RecordCall(CallKind::kSleep, nullptr, 0, 0, 0, dwMilliseconds);
  if (dwMilliseconds == 0) return std::this_thread::yield();
  // When the hook returns true, the sleep ends there.
  if (SleepThroughHook(dwMilliseconds)) return;
  if (!win32::ClockIsManual()) return std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
  // With the manual clock, sleeping ends when the clock has moved far enough.
  const uint64_t deadline = win32::ClockNowMs() + dwMilliseconds;
  // For example, clock at 5000 and Sleep(200) give a deadline of 5200, and the sleep returns once
  // the clock reaches 5200. If the clock leaves manual mode, the loop ends at once.
  StateLock lock(StateMutex());
  while (win32::ClockIsManual() && win32::ClockNowMs() < deadline) WaitForChangeUntilClock(lock, deadline);
}

// The value is cut to 32 bits, so it wraps every 2^32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(win32::ClockNowMs()); }

ULONGLONG GetTickCount64() { return win32::ClockNowMs(); }

void OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString) WriteDebugOutput(lpOutputString);
}

void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString) WriteDebugOutput(win32::internal::ToUtf8(std::wstring(lpOutputString)));
}
