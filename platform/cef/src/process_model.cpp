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
#include "src/process_internal.h"
#include "src/records.h"
#include "src/task_queue.h"
#include "src/v8_internal.h"
#include "src/values_internal.h"

namespace cef_internal {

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

struct FrameRecord {
  int64 id;
  std::string name;
  std::string url;
  CefRefPtr<CefFrame> objects[2];  // by CefProcessId
  CefRefPtr<CefV8Context> context;
};

struct BrowserRecord {
  int render_id;
  bool popup;
  CefRefPtr<CefClient> client;
  std::vector<FrameRecord> frames;  // main frame first
  CefRefPtr<CefBrowser> objects[2];
};

struct RenderProcess {
  CefRefPtr<CefApp> app;
  std::shared_ptr<TaskQueue> queue;
};

// Everything below is guarded by `mutex`; no client code runs under it.
struct Model {
  std::mutex mutex;
  std::wstring command_line;
  bool initialized = false;
  std::thread::id ui_thread;
  CefRefPtr<CefApp> app;
  std::shared_ptr<TaskQueue> ui;
  std::shared_ptr<TaskQueue> io;
  std::map<int, RenderProcess> renders;
  std::map<int, BrowserRecord> browsers;
  int next_render_id = 1;
  int next_browser_id = 1;
  int64 next_frame_id = 1;
  bool quit_requested = false;
};

Model& model() {
  static Model* instance = new Model();
  return *instance;
}

BrowserRecord* FindBrowser(int id) {
  auto it = model().browsers.find(id);
  return it == model().browsers.end() ? nullptr : &it->second;
}

FrameRecord* FindFrame(int browser_id, int64 frame_id) {
  BrowserRecord* browser = FindBrowser(browser_id);
  if (!browser) return nullptr;
  for (FrameRecord& frame : browser->frames)
    if (frame.id == frame_id) return &frame;
  return nullptr;
}

class FrameImpl : public CefFrame {
 public:
  FrameImpl(int browser_id, int64 id, bool main, CefProcessId side)
      : browser_id_(browser_id), id_(id), main_(main), side_(side) {}

  bool IsValid() override { return Read([](FrameRecord&) { return true; }, false); }
  void Paste() override {
    if (IsValid()) WithRecords([this](Records& records) { ++records.pastes[browser_id_]; });
  }
  bool IsMain() override { return main_; }
  CefString GetName() override { return Read([](FrameRecord& f) { return CefString(f.name); }, CefString()); }
  int64 GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetParent() override {
    if (main_) return nullptr;
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* browser = FindBrowser(browser_id_);
    return browser ? browser->frames.front().objects[side_] : nullptr;
  }
  CefString GetURL() override { return Read([](FrameRecord& f) { return CefString(f.url); }, CefString()); }
  CefRefPtr<CefBrowser> GetBrowser() override { return BrowserObject(browser_id_, side_); }
  CefRefPtr<CefV8Context> GetV8Context() override {
    if (side_ != PID_RENDERER) return nullptr;
    auto context = Read([](FrameRecord& f) { return f.context; }, CefRefPtr<CefV8Context>());
    return context && context->IsValid() ? context : nullptr;
  }

 private:
  template <class F, class R>
  R Read(F&& read, R missing) {
    std::lock_guard<std::mutex> lock(model().mutex);
    FrameRecord* frame = FindFrame(browser_id_, id_);
    return frame ? read(*frame) : missing;
  }

  const int browser_id_;
  const int64 id_;
  const bool main_;
  const CefProcessId side_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

void Deliver(int browser_id, CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, target);
  if (!browser) return;  // gone meanwhile
  if (target == PID_BROWSER) {
    CefRefPtr<CefClient> client;
    {
      std::lock_guard<std::mutex> lock(model().mutex);
      if (BrowserRecord* record = FindBrowser(browser_id)) client = record->client;
    }
    if (client) client->OnProcessMessageReceived(browser, PID_RENDERER, message);
    return;
  }
  if (CefRefPtr<CefRenderProcessHandler> handler = RenderHandler(RenderProcessOf(browser_id)))
    handler->OnProcessMessageReceived(browser, PID_BROWSER, message);
}

class BrowserImpl : public CefBrowser {
 public:
  BrowserImpl(int id, CefProcessId side) : id_(id), side_(side) {}

  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return Read([](BrowserRecord& b) { return b.popup; }, false); }
  CefRefPtr<CefFrame> GetMainFrame() override {
    return Read([this](BrowserRecord& b) { return b.frames.front().objects[side_]; }, CefRefPtr<CefFrame>());
  }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override { return FrameObject(id_, identifier, side_); }
  size_t GetFrameCount() override { return FrameIds(id_).size(); }
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override {
    for (int64 id : FrameIds(id_)) identifiers.push_back(id);
  }

  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override {
    const CefProcessId other = side_ == PID_BROWSER ? PID_RENDERER : PID_BROWSER;
    if (target_process != other || !message || !message->IsValid()) return false;
    std::shared_ptr<TaskQueue> queue;
    {
      std::lock_guard<std::mutex> lock(model().mutex);
      BrowserRecord* record = FindBrowser(id_);
      if (!record) return false;
      if (target_process == PID_BROWSER) {
        queue = model().ui;
      } else if (auto it = model().renders.find(record->render_id); it != model().renders.end()) {
        queue = it->second.queue;
      }
    }
    if (!queue) return false;
    CefRefPtr<CefProcessMessage> copy = CopyMessage(message, true);
    auto arguments = CefValue::Create();
    arguments->SetList(copy->GetArgumentList());
    Delivery delivery{target_process, id_, copy->GetName().ToString(),
                      CefWriteJSON(arguments, JSON_WRITER_DEFAULT).ToString()};
    const int id = id_;
    if (!queue->Post(MakeTask([id, target_process, copy] { Deliver(id, target_process, copy); }))) return false;
    WithRecords([&](Records& records) { records.deliveries.push_back(delivery); });
    return true;
  }

 private:
  template <class F, class R>
  R Read(F&& read, R missing) {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* browser = FindBrowser(id_);
    return browser ? read(*browser) : missing;
  }

  const int id_;
  const CefProcessId side_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

FrameRecord NewFrame(int browser_id, int64 id, bool main, const std::string& name, const std::string& url) {
  FrameRecord frame{id, name, url, {}, nullptr};
  frame.objects[PID_BROWSER] = new FrameImpl(browser_id, id, main, PID_BROWSER);
  frame.objects[PID_RENDERER] = new FrameImpl(browser_id, id, main, PID_RENDERER);
  return frame;
}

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

CefRefPtr<CefTask> MakeTask(std::function<void()> run) { return new FunctionTask(std::move(run)); }

void SetProcessCommandLine(const std::wstring& command_line) {
  std::lock_guard<std::mutex> lock(model().mutex);
  model().command_line = command_line;
}

int StartRenderProcess(CefRefPtr<CefApp> app) {
  int id;
  CefRefPtr<CefApp> browser_app;
  std::shared_ptr<TaskQueue> io;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (!model().initialized) return 0;
    id = model().next_render_id++;
    browser_app = model().app;
    io = model().io;
  }
  auto queue = std::make_shared<TaskQueue>(TID_RENDERER, id);
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    model().renders[id] = RenderProcess{app, queue};
  }

  // The browser application fills the new process's extra information on
  // the IO thread; the render process gets a read-only copy.
  CefRefPtr<CefListValue> extra_info = CefListValue::Create();
  if (auto handler = browser_app ? browser_app->GetBrowserProcessHandler() : nullptr)
    io->RunAsTask([&] { handler->OnRenderProcessThreadCreated(extra_info); });
  auto received = std::get<std::shared_ptr<ListData>>(DeepCopy(Item(ListDataOf(extra_info))));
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

int AddBrowser(int render_id, const std::string& url, CefRefPtr<CefClient> client, bool is_popup) {
  std::lock_guard<std::mutex> lock(model().mutex);
  if (!model().renders.count(render_id)) return 0;
  const int id = model().next_browser_id++;
  BrowserRecord record{render_id, is_popup, client, {}, {}};
  record.frames.push_back(NewFrame(id, model().next_frame_id++, true, "", url));
  record.objects[PID_BROWSER] = new BrowserImpl(id, PID_BROWSER);
  record.objects[PID_RENDERER] = new BrowserImpl(id, PID_RENDERER);
  model().browsers.emplace(id, std::move(record));
  return id;
}

int64 AddFrame(int browser_id, const std::string& name, const std::string& url) {
  std::lock_guard<std::mutex> lock(model().mutex);
  BrowserRecord* browser = FindBrowser(browser_id);
  if (!browser) return 0;
  const int64 id = model().next_frame_id++;
  browser->frames.push_back(NewFrame(browser_id, id, false, name, url));
  return id;
}

void RemoveBrowser(int browser_id) {
  std::map<int, BrowserRecord>::node_type removed;  // released after the lock
  std::lock_guard<std::mutex> lock(model().mutex);
  removed = model().browsers.extract(browser_id);
}

CefRefPtr<CefBrowser> BrowserObject(int browser_id, CefProcessId side) {
  std::lock_guard<std::mutex> lock(model().mutex);
  BrowserRecord* browser = FindBrowser(browser_id);
  return browser ? browser->objects[side] : nullptr;
}

CefRefPtr<CefFrame> FrameObject(int browser_id, int64 frame_id, CefProcessId side) {
  std::lock_guard<std::mutex> lock(model().mutex);
  FrameRecord* frame = FindFrame(browser_id, frame_id);
  return frame ? frame->objects[side] : nullptr;
}

int RenderProcessOf(int browser_id) {
  std::lock_guard<std::mutex> lock(model().mutex);
  BrowserRecord* browser = FindBrowser(browser_id);
  return browser ? browser->render_id : 0;
}

std::vector<int64> FrameIds(int browser_id) {
  std::vector<int64> ids;
  std::lock_guard<std::mutex> lock(model().mutex);
  if (BrowserRecord* browser = FindBrowser(browser_id))
    for (const FrameRecord& frame : browser->frames) ids.push_back(frame.id);
  return ids;
}

void SetFrameContext(int browser_id, int64 frame_id, CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Context> previous;  // released after the lock
  std::lock_guard<std::mutex> lock(model().mutex);
  if (FrameRecord* frame = FindFrame(browser_id, frame_id)) {
    previous = frame->context;
    frame->context = context;
  }
}

void RequireThread(CefThreadId thread, const char* file, int line) {
  if (CefCurrentlyOn(thread)) return;
  std::fprintf(stderr, "%s:%d: called on the wrong thread\n", file, line);
  std::abort();
}

}  // namespace cef_internal

using namespace cef_internal;

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp> application, void*) {
  CefRefPtr<CefCommandLine> command_line = ProcessCommandLine();
  const CefString process_type = command_line->GetSwitchValue("type");
  if (process_type.empty()) return -1;
  if (application) application->OnBeforeCommandLineProcessing(process_type, command_line);
  FreezeGlobalCommandLine();
  return 0;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application, void*) {
  if (settings.multi_threaded_message_loop) return false;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (model().initialized) return false;
  }
  WithRecords([&](Records& records) { records.settings = settings; });
  CefRefPtr<CefCommandLine> command_line = ProcessCommandLine();
  if (application) application->OnBeforeCommandLineProcessing(CefString(), command_line);
  FreezeGlobalCommandLine();

  auto ui = std::make_shared<TaskQueue>(TID_UI, 0);
  auto io = std::make_shared<TaskQueue>(TID_IO, 0);
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    model().initialized = true;
    model().ui_thread = std::this_thread::get_id();
    model().app = application;
    model().ui = ui;
    model().io = io;
    model().quit_requested = false;
  }
  if (auto handler = application ? application->GetBrowserProcessHandler() : nullptr) handler->OnContextInitialized();
  return true;
}

void CefRunMessageLoop() {
  const auto take_quit = [] {
    std::lock_guard<std::mutex> lock(model().mutex);
    const bool quit = model().quit_requested || !model().initialized;
    model().quit_requested = false;
    return quit;
  };
  MSG msg;
  while (!take_quit()) {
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
  Model taken;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (!model().initialized) return;
    std::swap(taken.app, model().app);
    std::swap(taken.ui, model().ui);
    std::swap(taken.io, model().io);
    std::swap(taken.renders, model().renders);
    std::swap(taken.browsers, model().browsers);
    model().initialized = false;
    model().quit_requested = false;
    model().next_render_id = model().next_browser_id = 1;
    model().next_frame_id = 1;
  }
  // Ends every script context first: they hold page objects in cycles.
  for (auto& [id, browser] : taken.browsers)
    for (FrameRecord& frame : browser.frames)
      if (frame.context) InvalidateV8Context(frame.context);
  for (auto& [id, render] : taken.renders) render.queue->Close();
  taken.io->Close();
  taken.ui->Close();
}

bool CefCurrentlyOn(CefThreadId threadId) {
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
  static CefCookieManager* manager = [] {
    CefCookieManager* created = new CookieManagerImpl();
    created->AddRef();  // lives as long as the program
    return created;
  }();
  WithRecords([](Records& records) { ++records.cookie_manager_requests; });
  if (callback) CefPostTask(TID_IO, MakeTask([callback] { callback->OnComplete(); }));
  return manager;
}
