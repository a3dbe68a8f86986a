/*
 * Implements CEF's process entry points over one in-memory Model, which its mutex guards.
 * CefInitialize fills the model and creates the UI and IO task queues. StartRenderProcess adds a
 * queue for each render process, and CefPostTask routes tasks to these queues. CefShutdown moves
 * everything out of the model under the lock, then closes the queues outside it. Most functions
 * copy what they need under the lock and call handlers or queues after releasing it, so those
 * calls can re-enter the model. Effects that leave nothing visible are noted in the shared
 * Records.
 */
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_cookie.h"
#include "include/cef_parser.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "src/command_line_internal.h"
#include "src/model.h"
#include "src/process_internal.h"
#include "src/records.h"
#include "src/remote_driver.h"
#include "src/task_queue.h"
#include "src/v8_internal.h"
#include "src/values_internal.h"

namespace cef_internal {

// Guards g_records; WithRecords, RecordForTest and RecordingForTest take it for each access.
std::mutex g_records_mutex;
Records g_records;

namespace {

class FunctionTask : public CefTask {
 public:
  explicit FunctionTask(std::function<void()> run) : run_(std::move(run)) {}
  void Execute() override { run_(); }

 private:
  std::function<void()> run_;
  IMPLEMENT_REFCOUNTING(FunctionTask);
};

// Reads the command line CEF starts with: the process's own unless the
// driver set one.
CefRefPtr<CefCommandLine> ProcessCommandLine() {
  std::wstring text;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    text = model().command_line;
  }
  return InitGlobalCommandLine(text.empty() ? std::wstring(GetCommandLineW()) : text);
}

}  // namespace

// Created on first use and never deleted, so it is never destroyed at program exit.
Model& model() {
  static Model* instance = new Model();
  return *instance;
}

// Takes no lock itself, so callers hold model().mutex. The pointer stays valid until that browser
// is erased from the map.
BrowserRecord* FindBrowser(int id) {
  auto it = model().browsers.find(id);
  return it == model().browsers.end() ? nullptr : &it->second;
}

// A linear search over the browser's frames; null when either the browser or the frame is unknown.
FrameRecord* FindFrame(int browser_id, int64 frame_id) {
  BrowserRecord* browser = FindBrowser(browser_id);
  if (!browser) return nullptr;
  for (FrameRecord& frame : browser->frames)
    if (frame.id == frame_id) return &frame;
  return nullptr;
}

CefRefPtr<CefTask> MakeTask(std::function<void()> run) { return new FunctionTask(std::move(run)); }

bool PostToBrowserProcess(CefThreadId thread, std::function<void()> run) {
  return CefPostTask(thread, MakeTask(std::move(run)));
}

// Does nothing before CefInitialize or after CefShutdown, when the model holds no UI queue.
void RunAsUiTask(const std::function<void()>& run) {
  std::shared_ptr<TaskQueue> ui;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    ui = model().ui;
  }
  if (ui) ui->RunAsTask(run);
}

void SetProcessCommandLine(const std::wstring& command_line) {
  std::lock_guard<std::mutex> lock(model().mutex);
  model().command_line = command_line;
}

int StartRenderProcess(CefRefPtr<CefApp> app, bool ends_with_browsers) {
  int id;
  CefRefPtr<CefApp> browser_app;
  std::shared_ptr<TaskQueue> io;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    // Returns 0 before CefInitialize, and 0 names no render process.
    if (!model().initialized) return 0;
    id = model().next_render_id++;
    browser_app = model().app;
    io = model().io;
  }
  // The queue is registered in a second locked step. Until that step, PostToRenderProcess and
  // RenderHandler for this id still fail.
  auto queue = std::make_shared<TaskQueue>(TID_RENDERER, id);
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    model().renders[id] = RenderProcess{app, queue, ends_with_browsers};
  }

  // The browser application fills the new process's extra information on
  // the IO thread; the render process gets a read-only copy.
  CefRefPtr<CefListValue> extra_info = CefListValue::Create();
  // The lambda captures extra_info by reference, so RunAsTask must finish the handler before it
  // returns.
  if (auto handler = browser_app ? browser_app->GetBrowserProcessHandler() : nullptr)
    io->RunAsTask([&] { handler->OnRenderProcessThreadCreated(extra_info); });
  // The copy is taken after the handler ran, so later changes to extra_info do not reach the
  // render side, which only sees the copy through a read-only view.
  auto received = std::get<std::shared_ptr<ListData>>(DeepCopy(Item(ListDataOf(extra_info))));
  // Posted in this order: OnRenderThreadCreated, then OnWebKitInitialized. Each task looks the
  // handler up when it runs, so a process removed meanwhile is skipped.
  queue->Post(MakeTask([id, received] {
    if (auto handler = RenderHandler(id)) handler->OnRenderThreadCreated(MakeListView(received, true));
  }));
  queue->Post(MakeTask([id] {
    if (auto handler = RenderHandler(id)) handler->OnWebKitInitialized();
  }));
  return id;
}

bool PostToRenderProcess(int render_id, std::function<void()> run) {
  std::shared_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    auto it = model().renders.find(render_id);
    // An unknown id, or one already gone after CefShutdown, fails without posting.
    if (it == model().renders.end()) return false;
    queue = it->second.queue;
  }
  return queue->Post(MakeTask(std::move(run)));
}

CefRefPtr<CefRenderProcessHandler> RenderHandler(int render_id) {
  CefRefPtr<CefApp> app;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    auto it = model().renders.find(render_id);
    if (it == model().renders.end()) return nullptr;
    app = it->second.app;
  }
  return app ? app->GetRenderProcessHandler() : nullptr;
}

// Backs thread assertions: it prints the file and line and aborts the program when the caller is
// not on `thread`.
void RequireThread(CefThreadId thread, const char* file, int line) {
  if (CefCurrentlyOn(thread)) return;
  std::fprintf(stderr, "%s:%d: called on the wrong thread\n", file, line);
  std::abort();
}

}  // namespace cef_internal

using namespace cef_internal;

// Returns -1 when the command line has no --type switch, which marks the browser process, so the
// caller goes on to CefInitialize. For sub-processes it only lets the app adjust the command line,
// then freezes it and returns 0.
int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp> application, void*) {
  CefRefPtr<CefCommandLine> command_line = ProcessCommandLine();
  const CefString process_type = command_line->GetSwitchValue("type");
  if (process_type.empty()) return -1;
  if (application) application->OnBeforeCommandLineProcessing(process_type, command_line);
  FreezeGlobalCommandLine();
  return 0;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application, void*) {
  // Only the single-threaded message loop is supported. A second CefInitialize before CefShutdown
  // fails.
  if (settings.multi_threaded_message_loop) return false;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (model().initialized) return false;
  }
  WithRecords([&](Records& records) { records.settings = settings; });
  CefRefPtr<CefCommandLine> command_line = ProcessCommandLine();
  // The browser process passes an empty process type, whereas CefExecuteProcess passes the --type
  // value.
  if (application) application->OnBeforeCommandLineProcessing(CefString(), command_line);
  FreezeGlobalCommandLine();

  auto ui = std::make_shared<TaskQueue>(TID_UI, 0);
  auto io = std::make_shared<TaskQueue>(TID_IO, 0);
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    model().initialized = true;
    // The calling thread becomes the UI thread that CefCurrentlyOn compares against outside queue
    // tasks.
    model().ui_thread = std::this_thread::get_id();
    model().app = application;
    model().ui = ui;
    model().io = io;
    model().quit_requested = false;
    model().cache_path = settings.cache_path.str;
  }
  // Runs before CefInitialize returns but after the model is filled, so the handler can already
  // post tasks.
  if (auto handler = application ? application->GetBrowserProcessHandler() : nullptr) handler->OnContextInitialized();
  StartRemoteDriver();
  return true;
}

void CefRunMessageLoop() {
  const auto take_quit = [] {
    std::lock_guard<std::mutex> lock(model().mutex);
    // A quit request is consumed when read, so each CefQuitMessageLoop ends one run of the loop.
    // The loop also ends when CEF is not initialized.
    const bool quit = model().quit_requested || !model().initialized;
    model().quit_requested = false;
    return quit;
  };
  MSG msg;
  while (!take_quit()) {
    // GetMessageW returns 0 for WM_QUIT and -1 on error; both leave the loop.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;  // WM_QUIT ends it too
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void CefQuitMessageLoop() {
  std::shared_ptr<TaskQueue> ui;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    model().quit_requested = true;
    ui = model().ui;
  }
  if (ui) ui->Wake();
}

void CefShutdown() {
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (!model().initialized) return;
  }
  StopRemoteDriver();
  // The observer runs before anything is taken apart, so it still sees CEF initialized.
  if (auto observer = WithRecords([](Records& records) { return records.shutdown_observer; })) observer();
  // Everything the model owns moves into this local under the lock, and is released after the lock
  // is gone.
  Model taken;
  std::vector<std::string> left;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    // Checked again under the lock, because another CefShutdown may have finished since the first
    // check.
    if (!model().initialized) return;
    std::swap(taken.app, model().app);
    std::swap(taken.ui, model().ui);
    std::swap(taken.io, model().io);
    std::swap(taken.renders, model().renders);
    std::swap(taken.browsers, model().browsers);
    std::swap(taken.global_context, model().global_context);
    std::swap(taken.new_render_app, model().new_render_app);
    model().initialized = false;
    model().quit_requested = false;
    // Counters restart at 1, so a later CefInitialize numbers browsers, frames and render
    // processes afresh.
    model().next_render_id = model().next_browser_id = 1;
    model().next_frame_id = 1;
    model().named_render_id = 0;
    model().fail_next_creation = false;
    model().storages.clear();
    model().cache_path.clear();
    // Relies on every browser keeping at least one frame, with the main frame at the front.
    for (auto& [id, browser] : taken.browsers)
      if (!browser.closed) left.push_back(browser.frames.front().url);
  }
  // Windows that outlive CEF no longer name a browser.
  for (auto& [id, browser] : taken.browsers)
    if (browser.window) SetWindowLongPtrW(browser.window, GWLP_USERDATA, 0);
  // A browser still open here is the caller's fault; tests read them.
  WithRecords([&](Records& records) { records.left_at_shutdown = left; });
  // Ends every script context first: they hold page objects in cycles.
  for (auto& [id, browser] : taken.browsers)
    for (FrameRecord& frame : browser.frames)
      if (frame.context) InvalidateV8Context(frame.context);
  // Render queues close first, then IO, then UI.
  for (auto& [id, render] : taken.renders) render.queue->Close();
  taken.io->Close();
  taken.ui->Close();
}

bool CefCurrentlyOn(CefThreadId threadId) {
  // Inside a queue task, that queue's thread decides. Outside any task, only the thread that
  // called CefInitialize counts as the UI thread.
  if (const TaskQueue* running = TaskQueue::Current()) return running->thread() == threadId;
  if (threadId != TID_UI) return false;
  std::lock_guard<std::mutex> lock(model().mutex);
  return model().initialized && std::this_thread::get_id() == model().ui_thread;
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  std::shared_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (!model().initialized) return false;
    if (threadId == TID_UI) {
      queue = model().ui;
    } else if (threadId == TID_IO) {
      queue = model().io;
    } else if (const TaskQueue* running = TaskQueue::Current();
               threadId == TID_RENDERER && running && running->thread() == TID_RENDERER) {
      if (auto it = model().renders.find(running->render_id()); it != model().renders.end()) queue = it->second.queue;
    }
  }
  // False when no queue matched or when Post refused the task.
  return queue && queue->Post(task);
}

CefRefPtr<CefTask> CefCreateClosureTask(const base::Closure& closure) {
  return MakeTask([closure] { closure.Run(); });
}

bool CefPostTask(CefThreadId threadId, const base::Closure& closure) {
  return CefPostTask(threadId, CefCreateClosureTask(closure));
}

namespace {
class CookieManagerImpl : public CefCookieManager {
  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};
}  // namespace

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  // Created once and given an extra reference so it is never freed; every call returns the same
  // object.
  static CefCookieManager* manager = [] {
    CefCookieManager* created = new CookieManagerImpl();
    created->AddRef();  // lives as long as the program
    return created;
  }();
  WithRecords([](Records& records) { ++records.cookie_manager_requests; });
  // The callback completes asynchronously on the IO queue. Before CefInitialize the post fails and
  // the callback is never called.
  if (callback) CefPostTask(TID_IO, MakeTask([callback] { callback->OnComplete(); }));
  return manager;
}
