// Message queues, posting, sending, retrieval and timers.
#include <algorithm>

#include "win32/clock.h"
#include "win32/error.h"
#include "win32/thread.h"
#include "call_record.h"
#include "window_registry.h"
#include "windowing.h"

namespace win32::internal {
namespace {

// Windows refuses to post beyond this many messages in one queue.
constexpr size_t kPostedMessageLimit = 10000;

// Declared ahead because QueueHolder's destructor calls DropQueue before its definition.
void DropQueue(Queue* queue);
void FreeQueue(Queue* queue);

// Owns the calling thread's queue; the queue goes when the thread ends.
struct QueueHolder {
  Queue* queue = nullptr;
  // Runs at thread exit, since t_queue is thread_local, freeing that thread's windows and queue.
  ~QueueHolder() {
    if (queue) DropQueue(queue);
  }
};
thread_local QueueHolder t_queue;

void CompleteSentLocked(Queue& queue) {
  // Waiting senders are marked done without being handled, so a SendMessageW blocked on this queue
  // returns instead of waiting forever.
  for (SentMessage* message : queue.sent) message->done = true;
  queue.sent.clear();
  WakeWaiters();
}

void DropQueue(Queue* queue) {
  FreeQueue(queue);
  // Called after FreeQueue has released the state lock.
  PublishTopLevelWindows();
}

void FreeQueue(Queue* queue) {
  std::lock_guard<std::mutex> lock(StateMutex());
  Windowing& state = State();
  // The queue's windows go first, then its waiting senders are released, and the queue is
  // unregistered before it is deleted.
  FreeWindowsLocked([queue](const Window& w) { return w.queue == queue; });
  CompleteSentLocked(*queue);
  state.queues.erase(queue->thread_id);
  delete queue;
}

bool Matches(HWND filter, UINT min, UINT max, HWND hwnd, UINT message) {
  if (filter && filter != hwnd) return false;
  // Both bounds zero means no range filter; e.g. min and max both WM_TIMER match only timer
  // messages.
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Handles the messages that other threads sent to this thread's windows.
void HandleSentLocked(Queue& queue, StateLock& lock) {
  while (!queue.sent.empty()) {
    SentMessage* message = queue.sent.front();
    queue.sent.pop_front();
    Window* window = LookupLocked(message->hwnd);
    WNDPROC proc = window ? window->proc : nullptr;
    // The lock is released around the window procedure so it can call back into these functions;
    // the message stays valid because its sender waits until done is set.
    lock.unlock();
    const LRESULT result = proc ? proc(message->hwnd, message->message, message->wParam, message->lParam) : 0;
    lock.lock();
    message->result = result;
    message->done = true;
    WakeWaiters();
  }
}

// A timer that expires becomes pending (once, however many expiries it
// misses) and runs on from the moment of expiry.
void UpdateTimersLocked(Queue& queue, uint64_t now) {
  for (Timer& timer : queue.timers) {
    if (timer.due > now) continue;
    if (!timer.ready) {
      timer.ready = true;
      // ready_since is the first missed expiry, so pending timers are ordered by how long each has
      // waited.
      timer.ready_since = timer.due;
    }
    // The next due time counts from now, not from the old due; e.g. period 100, due 1000, checked
    // at 1350: pending since 1000, next due 1450.
    timer.due = now + timer.period;
  }
}

bool RetrieveLocked(Queue& queue, StateLock& lock, HWND filter, UINT min, UINT max, bool remove, MSG* out) {
  // Order of delivery: sent messages (always handled, even when only peeking), then posted, then
  // quit, then timers.
  HandleSentLocked(queue, lock);
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!Matches(filter, min, max, it->hwnd, it->message)) continue;
    *out = *it;
    // The first matching posted message is taken, so posted messages keep their FIFO order within
    // the filter.
    if (remove) queue.posted.erase(it);
    return true;
  }
  if (queue.quit) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quit_code), 0, GetTickCount(), {}};
    // Peeking without PM_REMOVE leaves the quit flag set, so a later GetMessageW still sees it.
    if (remove) queue.quit = false;
    return true;
  }
  // Timers are looked at only when the filter range includes WM_TIMER.
  if (!Matches(nullptr, min, max, nullptr, WM_TIMER)) return false;
  UpdateTimersLocked(queue, ClockNowMs());
  Timer* next = nullptr;
  for (Timer& timer : queue.timers) {
    if (!timer.ready || (filter && timer.hwnd != filter)) continue;
    // Among pending timers, the one pending longest is delivered first.
    if (!next || timer.ready_since < next->ready_since) next = &timer;
  }
  if (!next) return false;
  *out = MSG{next->hwnd, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc), GetTickCount(), {}};
  // Removing only clears the pending flag; the timer stays scheduled.
  if (remove) next->ready = false;
  return true;
}

std::optional<uint64_t> NextDueLocked(const Queue& queue) {
  std::optional<uint64_t> due;
  for (const Timer& timer : queue.timers) {
    // The earliest due time of all timers, pending or not; empty when the queue has none.
    if (!due || timer.due < *due) due = timer.due;
  }
  return due;
}

BOOL PostLocked(Queue& queue, const MSG& message) {
  // A full queue fails at once instead of blocking the poster.
  if (queue.posted.size() >= kPostedMessageLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  queue.posted.push_back(message);
  WakeWaiters();
  return TRUE;
}

Timer* FindTimerLocked(Queue& queue, HWND hwnd, UINT_PTR id) {
  for (Timer& timer : queue.timers) {
    if (timer.hwnd == hwnd && timer.id == id) return &timer;
  }
  return nullptr;
}

// The queue that holds the timers of `hwnd` (the calling thread's for null);
// null when the window is unknown or belongs to another thread.
Queue* TimerQueueLocked(HWND hwnd) {
  // A null window means a thread timer on the calling thread's queue, which is created if needed.
  if (!hwnd) return &CurrentQueueLocked();
  Window* window = FindWindowLocked(hwnd);
  if (!window) return nullptr;
  // A window of another thread has its timers in that thread's queue, which cannot be changed from
  // here.
  if (window->queue != CurrentQueueIfAnyLocked()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return window->queue;
}

}  // namespace

Queue& CurrentQueueLocked() {
  // The queue is created on first use and registered by thread id so PostThreadMessageW can find
  // it; QueueHolder frees it when the thread ends.
  if (!t_queue.queue) {
    t_queue.queue = new Queue;
    t_queue.queue->thread_id = GetCurrentThreadId();
    State().queues[t_queue.queue->thread_id] = t_queue.queue;
  }
  return *t_queue.queue;
}

Queue* CurrentQueueIfAnyLocked() { return t_queue.queue; }

void DropWindowMessagesLocked(Queue& queue, HWND hwnd) {
  auto& posted = queue.posted;
  posted.erase(std::remove_if(posted.begin(), posted.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
               posted.end());
  auto& timers = queue.timers;
  // The window's timers go too, so it gets no WM_TIMER afterwards.
  timers.erase(std::remove_if(timers.begin(), timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
               timers.end());
}

bool HasMessageLocked(Queue& queue) {
  // Updating first counts timers that expired since the last check as pending.
  UpdateTimersLocked(queue, ClockNowMs());
  return !queue.sent.empty() || !queue.posted.empty() || queue.quit ||
         std::any_of(queue.timers.begin(), queue.timers.end(), [](const Timer& t) { return t.ready; });
}

void WaitForMessage(std::chrono::steady_clock::time_point deadline) {
  StateLock lock(StateMutex());
  Queue& queue = CurrentQueueLocked();
  // Returns at once, without waiting, when anything is already there.
  if (HasMessageLocked(queue)) return;
  const std::optional<uint64_t> due = NextDueLocked(queue);
  if (due && !ClockIsManual()) {
    // HasMessageLocked has just moved every expired timer's due time past now, so the subtraction
    // is positive; with a manual clock the next due time does not shorten the wait.
    deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(*due - ClockNowMs()));
  }
  WaitForChangeUntil(lock, deadline);
}

std::optional<uint64_t> NextTimerDue(uint64_t after, uint64_t up_to) {
  std::lock_guard<std::mutex> lock(StateMutex());
  std::optional<uint64_t> next;
  for (auto& [id, queue] : State().queues) {
    for (const Timer& timer : queue->timers) {
      // Due strictly after `after` and no later than `up_to`, across all threads' queues; e.g.
      // dues 100, 150, 300 with after 100 and up_to 200 give 150.
      if (timer.due > after && timer.due <= up_to && (!next || timer.due < *next)) next = timer.due;
    }
  }
  return next;
}

void DiscardWindowing() {
  std::lock_guard<std::mutex> lock(StateMutex());
  Windowing& state = State();
  // Every thread's windows are freed; the queues stay registered and are only emptied.
  FreeWindowsLocked([](const Window&) { return true; });
  for (auto& [id, queue] : state.queues) {
    queue->posted.clear();
    queue->timers.clear();
    queue->quit = false;
    CompleteSentLocked(*queue);
  }
  state.classes.clear();
  state.foreground = state.focus = nullptr;
  state.cancel_mode_log.clear();
}

}  // namespace win32::internal

using namespace win32::internal;

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  StateLock lock(StateMutex());
  Window* window = FindWindowLocked(hWnd);
  // An unknown window gets result 0.
  if (!window) return 0;
  if (window->queue == CurrentQueueIfAnyLocked()) {
    WNDPROC proc = window->proc;
    lock.unlock();
    // A window of the calling thread has its procedure called directly, with no queueing.
    return proc(hWnd, Msg, wParam, lParam);
  }
  Queue& own = CurrentQueueLocked();
  // The message lives in this frame, which does not return before the receiver sets done.
  SentMessage message{hWnd, Msg, wParam, lParam};
  window->queue->sent.push_back(&message);
  WakeWaiters();
  while (!message.done) {
    // While waiting, messages sent to this thread are handled, so two threads sending to each
    // other do not block for good.
    if (!own.sent.empty()) {
      HandleSentLocked(own, lock);
    } else {
      WaitForChange(lock);
    }
  }
  return message.result;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null window makes this a thread message to the calling thread.
  if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  RecordCall(CallKind::kPost, hWnd, Msg, wParam, lParam, 0);
  if (IsForeignHandle(hWnd)) {
    // Numbers only cross: a pointer in a parameter means nothing to the owner.
    if (PostToForeignWindow(hWnd, Msg, wParam, lParam)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(StateMutex());
  Window* window = FindWindowLocked(hWnd);
  if (!window) return FALSE;
  return PostLocked(*window->queue, MSG{hWnd, Msg, wParam, lParam, GetTickCount(), {}});
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(StateMutex());
  // Gives the calling thread a queue, so posting to itself works before it has ever read messages.
  if (idThread == GetCurrentThreadId()) CurrentQueueLocked();
  auto it = State().queues.find(idThread);
  if (it == State().queues.end()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostLocked(*it->second, MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {}});
}

void PostQuitMessage(int nExitCode) {
  std::lock_guard<std::mutex> lock(StateMutex());
  Queue& queue = CurrentQueueLocked();
  queue.quit = true;
  // A second call overwrites the code; the quit is delivered only when no matching posted message
  // remains.
  queue.quit_code = nExitCode;
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  StateLock lock(StateMutex());
  // An unknown filter window gives -1.
  if (hWnd && !FindWindowLocked(hWnd)) return -1;
  Queue& queue = CurrentQueueLocked();
  while (!RetrieveLocked(queue, lock, hWnd, wMsgFilterMin, wMsgFilterMax, true, lpMsg)) {
    if (std::optional<uint64_t> due = NextDueLocked(queue)) {
      // Sleeps until the next timer is due on the clock, or until a change wakes it.
      WaitForChangeUntilClock(lock, *due);
    } else {
      WaitForChange(lock);
    }
  }
  // FALSE only for WM_QUIT, which ends the caller's loop.
  return lpMsg->message != WM_QUIT;
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  StateLock lock(StateMutex());
  Queue& queue = CurrentQueueLocked();
  return RetrieveLocked(queue, lock, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, lpMsg);
}

// No keyboard exists, so there is never a key message to translate.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* lpMsg) {
  StateLock lock(StateMutex());
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    // The procedure is called only while its timer still exists with it.
    auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    // A thread timer lives in the calling thread's queue, a window timer in its window's queue.
    Queue* queue = lpMsg->hwnd ? nullptr : CurrentQueueIfAnyLocked();
    if (Window* window = lpMsg->hwnd ? LookupLocked(lpMsg->hwnd) : nullptr) queue = window->queue;
    Timer* timer = queue ? FindTimerLocked(*queue, lpMsg->hwnd, lpMsg->wParam) : nullptr;
    // A timer killed, or reset with another procedure, after its message was taken is not run.
    if (!timer || timer->proc != proc) return 0;
    lock.unlock();
    // The procedure's last argument is the tick count at dispatch.
    proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  if (!lpMsg->hwnd) return 0;
  Window* window = FindWindowLocked(lpMsg->hwnd);
  if (!window) return 0;
  if (window->queue != CurrentQueueIfAnyLocked()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  WNDPROC proc = window->proc;
  lock.unlock();
  return proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  // Out-of-range periods are clamped; e.g. 0 becomes USER_TIMER_MINIMUM.
  const UINT period = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  std::lock_guard<std::mutex> lock(StateMutex());
  Queue* queue = TimerQueueLocked(hWnd);
  if (!queue) return 0;
  // A thread timer keeps its id only when it is being reset.
  if (!hWnd && !FindTimerLocked(*queue, nullptr, nIDEvent)) nIDEvent = State().next_thread_timer++;
  // Resetting a timer restarts its period from now.
  const uint64_t due = win32::ClockNowMs() + period;
  if (Timer* timer = FindTimerLocked(*queue, hWnd, nIDEvent)) {
    timer->period = period;
    timer->proc = lpTimerFunc;
    timer->due = due;
  } else {
    queue->timers.push_back(Timer{hWnd, nIDEvent, period, lpTimerFunc, due});
  }
  // A window timer with id 0 reports 1, so success never returns 0.
  return nIDEvent ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  std::lock_guard<std::mutex> lock(StateMutex());
  Queue* queue = TimerQueueLocked(hWnd);
  if (!queue) return FALSE;
  Timer* timer = FindTimerLocked(*queue, hWnd, uIDEvent);
  if (!timer) return FALSE;
  // The pointer into the vector becomes an index for erase.
  queue->timers.erase(queue->timers.begin() + (timer - queue->timers.data()));
  return TRUE;
}
