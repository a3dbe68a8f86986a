/*
 * Runs posted tasks one at a time, in posting order, on the thread that created the queue, through
 * a hidden window's message loop. Post stores a task under the mutex and posts one kRunTask
 * message, and each such message makes WindowProc run the oldest task. While a task runs, Running
 * marks its queue as this thread's current queue and enters the queue's hosted scope, restoring
 * the previous state afterwards, so nested runs unwind correctly. Close refuses further tasks and
 * drops pending ones; messages still in flight then run nothing.
 */
#include "src/task_queue.h"

namespace cef_internal {
namespace {

const wchar_t kClassName[] = L"CefTaskQueueWindow";
constexpr UINT kRunTask = WM_USER + 1;
constexpr UINT kWake = WM_USER + 2;

// Per thread, so each thread sees only the queue whose task it is running.
thread_local const TaskQueue* t_current = nullptr;

}  // namespace

TaskQueue::Running::Running(const TaskQueue* queue) : previous_(t_current), hosted_(queue->hosted_) {
  // The previous value is saved first so that a task run inside another task restores the outer
  // queue.
  t_current = queue;
}
TaskQueue::Running::~Running() { t_current = previous_; }

const TaskQueue* TaskQueue::Current() { return t_current; }

TaskQueue::TaskQueue(CefThreadId thread, int render_id)
    : thread_(thread), render_id_(render_id), hosted_(render_id ? win32::NewHostedProcess() : 0) {
  win32::HostedProcessScope scope(hosted_);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);  // fails harmlessly once registered
  window_ = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Lets WindowProc find the queue from the window handle.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}


bool TaskQueue::Post(CefRefPtr<CefTask> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || !task) return false;
  tasks_.push_back(task);
  if (PostMessageW(window_, kRunTask, 0, 0)) return true;
  // Removes the task when no message could be posted, keeping one message per queued task.
  tasks_.pop_back();
  return false;
}

void TaskQueue::Close() {
  std::deque<CefRefPtr<CefTask>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // Pending tasks move into a local so they are released only after the lock is let go.
    dropped.swap(tasks_);
  }
  // A render process's window goes with its hosted process, so it is not destroyed directly.
  if (hosted_) {
    win32::EndHostedProcess(hosted_);
    return;
  }
  // Clearing the back-pointer first makes any message still arriving find no queue.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void TaskQueue::Wake() { PostMessageW(window_, kWake, 0, 0); }

void TaskQueue::RunOne() {
  CefRefPtr<CefTask> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A message can outlast its task after Close, so an empty queue is not an error.
    if (tasks_.empty()) return;
    task = tasks_.front();
    tasks_.pop_front();
  }
  Running scope(this);
  task->Execute();
}

LRESULT CALLBACK TaskQueue::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // kWake is answered without running anything; both messages return 0 instead of reaching
  // DefWindowProcW.
  if (message == kRunTask || message == kWake) {
    if (auto* queue = reinterpret_cast<TaskQueue*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); queue && message == kRunTask)
      queue->RunOne();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace cef_internal
