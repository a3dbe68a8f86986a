// A task queue served by the UI thread's message loop: a hidden window of the
// Win32 stand-in, one posted message per task, tasks run in posting order.
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>

#include "include/cef_task.h"
#include "win32/hosted_process.h"

namespace cef_internal {

class TaskQueue {
 public:
  // Creates the queue's window on the calling thread. render_id is 0 for the
  // browser process's queues; a render process's queue runs its tasks as a
  // hosted process of the Win32 stand-in, whose windows (the queue's own
  // among them) go when the queue closes.
  TaskQueue(CefThreadId thread, int render_id);
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // From any thread; false once the queue is closed.
  bool Post(CefRefPtr<CefTask> task);
  // Runs `run` now as if it were a task of this queue.
  template <class F>
  void RunAsTask(F&& run) {
    Running scope(this);
    run();
  }
  // Drops what is pending, refuses further tasks and destroys the window
  // (a render process's windows go without messages); on the thread that
  // made the queue.
  void Close();
  // Posts a message that runs nothing, to wake the loop.
  void Wake();

  CefThreadId thread() const { return thread_; }
  int render_id() const { return render_id_; }

  // The queue whose task runs on this thread; null outside any.
  static const TaskQueue* Current();

 private:
  class Running {
   public:
    explicit Running(const TaskQueue* queue);
    ~Running();

   private:
    const TaskQueue* previous_;
    win32::HostedProcessScope hosted_;
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void RunOne();

  const CefThreadId thread_;
  const int render_id_;
  const uint64_t hosted_;  // 0 for the browser process's queues
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<CefRefPtr<CefTask>> tasks_;
  bool closed_ = false;
};

}  // namespace cef_internal
