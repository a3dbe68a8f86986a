// Browsers, hosts and frames of both process sides; the browser's life from
// its native window to OnBeforeClose, navigation, and process messages.
#include "include/cef_browser.h"

#include <algorithm>
#include <memory>

#include "include/cef_command_line.h"
#include "include/cef_parser.h"
#include "include/cef_subprocess_standin.h"
#include "include/cef_request.h"
#include "src/model.h"
#include "src/process_internal.h"
#include "src/records.h"
#include "src/remote_driver.h"
#include "src/string_units.h"
#include "src/v8_internal.h"

namespace cef_internal {
namespace {

// Every browser window is made with this class, so BrowserWindowProc sees each browser window's
// WM_DESTROY.
const wchar_t kBrowserWindowClass[] = L"CefBrowserWindow";
// The page a DevTools browser opens when ShowDevToolsNow makes it.
const char kDevToolsUrl[] = "chrome-devtools://devtools/inspector.html";

// Runs `read` on the browser's record with the model mutex held and returns `missing` when no
// record has the id. Because the lock is held while `read` runs, `read` must not call anything
// that locks the model mutex again, since a std::mutex cannot be locked twice by one thread.
template <class F, class R>
R ReadBrowser(int id, F&& read, R missing) {
  std::lock_guard<std::mutex> lock(model().mutex);
  BrowserRecord* browser = FindBrowser(id);
  return browser ? read(*browser) : missing;
}

// A handle to one frame record, named by browser id and frame id, for one process side. Each call
// looks the record up afresh, so a handle kept after its frame is removed answers with the empty
// or false values.
class FrameImpl : public CefFrame {
 public:
  FrameImpl(int browser_id, int64 id, bool main, CefProcessId side)
      : browser_id_(browser_id), id_(id), main_(main), side_(side) {}

  // True only while Read still finds the frame, with the browser-side rule for closed browsers.
  bool IsValid() override { return Read([](FrameRecord&) { return true; }, false); }
  void Paste() override {
    // A paste is only counted per browser in the records.
    if (IsValid()) WithRecords([this](Records& records) { ++records.pastes[browser_id_]; });
  }
  // The code is recorded for tests and passed to ReportScriptRun; nothing in this method runs it.
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override {
    if (!IsValid()) return;
    RecordForTest([&](Records& records) {
      records.scripts.push_back(ScriptRun{browser_id_, id_, code.ToString(), script_url.ToString(), start_line});
    });
    ReportScriptRun(browser_id_, code);
  }
  void LoadURL(const CefString& url) override {
    // The navigation is posted to the UI queue as a new history step for this frame, which adds a
    // history entry only when the frame is the main frame.
    if (IsValid()) Navigate(browser_id_, id_, url.ToString(), false, HistoryStep::kNew);
  }
  bool IsMain() override { return main_; }
  CefString GetName() override { return Read([](FrameRecord& f) { return CefString(f.name); }, CefString()); }
  int64 GetIdentifier() override { return id_; }
  // Every sub-frame's parent is the browser's main frame, which stays first in `frames`, taken for
  // the same side as this handle.
  CefRefPtr<CefFrame> GetParent() override {
    if (main_) return nullptr;
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* browser = FindBrowser(browser_id_);
    return browser ? browser->frames.front().objects[side_] : nullptr;
  }
  CefString GetURL() override { return Read([](FrameRecord& f) { return CefString(f.url); }, CefString()); }
  CefRefPtr<CefBrowser> GetBrowser() override { return BrowserObject(browser_id_, side_); }
  // Only render-side frames have contexts, and a context that was invalidated is reported as none.
  CefRefPtr<CefV8Context> GetV8Context() override {
    if (side_ != PID_RENDERER) return nullptr;
    auto context = Read([](FrameRecord& f) { return f.context; }, CefRefPtr<CefV8Context>());
    return context && context->IsValid() ? context : nullptr;
  }

 private:
  // Reads an existing frame. The browser side's frames end with the native
  // window, the render side's once the render process is done with them.
  template <class F, class R>
  R Read(F&& read, R missing) {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* browser = FindBrowser(browser_id_);
    // A browser-side frame counts as gone as soon as the browser is closed, even while the record
    // waits for the render process.
    const bool gone = !browser || (side_ == PID_BROWSER && browser->closed);
    FrameRecord* frame = gone ? nullptr : FindFrame(browser_id_, id_);
    return frame ? read(*frame) : missing;
  }

  const int browser_id_;
  const int64 id_;
  const bool main_;
  const CefProcessId side_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// `delivery` is null unless a test driver asked for the records when the
// message was sent.
void Deliver(int browser_id,
             CefProcessId target,
             CefRefPtr<CefProcessMessage> message,
             const std::shared_ptr<const Delivery>& delivery) {
  // Runs on the target side's queue. The browser may have been removed between sending and this
  // task.
  CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, target);
  if (!browser) return;  // gone meanwhile
  if (target == PID_BROWSER) {
    // A browser closed meanwhile drops the message, and then nothing is added to `received`.
    CefRefPtr<CefClient> client =
        ReadBrowser(browser_id, [](BrowserRecord& b) { return b.closed ? nullptr : b.client; }, CefRefPtr<CefClient>());
    if (!client) return;
    if (delivery) RecordForTest([&](Records& records) { records.received.push_back(*delivery); });
    client->OnProcessMessageReceived(browser, PID_RENDERER, message);
    return;
  }
  // Render-side messages go to the handler of the browser's current render process. Without a
  // handler the message is dropped unrecorded.
  if (CefRefPtr<CefRenderProcessHandler> handler = RenderHandler(RenderProcessOf(browser_id))) {
    if (delivery) RecordForTest([&](Records& records) { records.received.push_back(*delivery); });
    handler->OnProcessMessageReceived(browser, PID_BROWSER, message);
  }
}

// ShowDevTools on the UI queue: the browser's DevTools are made (linked
// before OnAfterCreated) or, when open, focused; the call is recorded.
void ShowDevToolsNow(int browser_id,
                     const CefWindowInfo& window_info,
                     CefRefPtr<CefClient> client,
                     const CefPoint& inspect_element_at) {
  // Copied out under the lock, because CreateBrowserNow and ReadBrowser below take the model mutex
  // themselves.
  int devtools = 0;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* record = FindBrowser(browser_id);
    if (!record || record->closed) return;
    devtools = record->devtools_id;
  }
  // DevTools are made only when the browser has none linked; otherwise the existing DevTools
  // window is focused.
  const bool created = devtools == 0;
  if (created) {
    // As a popup that navigates at once and is linked to `browser_id`. The link is set inside
    // CreateBrowserNow's record step, so it holds before OnAfterCreated runs. Zero means creation
    // failed, and nothing is recorded.
    devtools = CreateBrowserNow(window_info, client, kDevToolsUrl, nullptr, 0, true, true, browser_id);
    if (!devtools) return;
  } else if (HWND window = ReadBrowser(devtools, [](BrowserRecord& b) { return b.window; }, HWND(nullptr))) {
    ::SetFocus(window);
  }
  DevToolsShow show{browser_id, devtools, created, std::nullopt};
  // IsEmpty holds only when both coordinates are zero or less. So (5, 0) is recorded as an inspect
  // point, while (0, 0) and (-1, -1) are not.
  if (!inspect_element_at.IsEmpty()) show.inspect_at = std::make_pair(inspect_element_at.x, inspect_element_at.y);
  WithRecords([&](Records& records) { records.devtools_shows.push_back(show); });
}

// CloseDevTools on the UI queue: detached at once, closed as CloseBrowser
// closes.
void CloseDevToolsNow(int browser_id) {
  // Both links are cut under the lock before the close is posted. When the DevTools window later
  // goes, BrowserWindowGone then finds no inspected browser to unlink.
  int devtools = 0;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* record = FindBrowser(browser_id);
    if (!record || !record->devtools_id) return;
    devtools = record->devtools_id;
    record->devtools_id = 0;
    if (BrowserRecord* frontend = FindBrowser(devtools)) frontend->inspected_id = 0;
  }
  // Posted even when already on the UI thread, so RequestClose, and the DoClose it asks, run after
  // the current task.
  PostToBrowserProcess(TID_UI, [devtools] { RequestClose(devtools); });
}

// The browser-side host of one browser. It keeps only the id; all state lives in the browser
// record.
class HostImpl : public CefBrowserHost {
 public:
  explicit HostImpl(int id) : id_(id) {}

  CefRefPtr<CefBrowser> GetBrowser() override { return BrowserObject(id_, PID_BROWSER); }
  // Closing always goes through the UI queue to RequestClose, which asks the client's DoClose
  // before the window gets WM_CLOSE.
  void CloseBrowser(bool) override {
    const int id = id_;
    PostToBrowserProcess(TID_UI, [id] { RequestClose(id); });
  }
  // Losing focus is not modelled: false does nothing, and so does a browser without a window.
  void SetFocus(bool focus) override {
    HWND window = GetWindowHandle();
    if (focus && window) ::SetFocus(window);
  }
  CefWindowHandle GetWindowHandle() override {
    return ReadBrowser(id_, [](BrowserRecord& b) { return b.window; }, HWND(nullptr));
  }
  CefRefPtr<CefClient> GetClient() override { return ClientOf(id_); }
  // Runs at once on the UI thread, otherwise posted with copies of the window info, client and
  // point.
  void ShowDevTools(const CefWindowInfo& window_info,
                    CefRefPtr<CefClient> client,
                    const CefBrowserSettings&,
                    const CefPoint& inspect_element_at) override {
    const int id = id_;
    if (CefCurrentlyOn(TID_UI)) {
      ShowDevToolsNow(id, window_info, client, inspect_element_at);
      return;
    }
    PostToBrowserProcess(TID_UI, [=] { ShowDevToolsNow(id, window_info, client, inspect_element_at); });
  }
  // On the UI thread it runs at once, so HasDevTools is false directly after the call; from other
  // threads it is false only once the posted task ran.
  void CloseDevTools() override {
    const int id = id_;
    if (CefCurrentlyOn(TID_UI)) {
      CloseDevToolsNow(id);
      return;
    }
    PostToBrowserProcess(TID_UI, [id] { CloseDevToolsNow(id); });
  }
  bool HasDevTools() override { return ReadBrowser(id_, [](BrowserRecord& b) { return b.devtools_id != 0; }, false); }
  CefRefPtr<CefRequestContext> GetRequestContext() override {
    return ReadBrowser(id_, [](BrowserRecord& b) { return b.request_context; }, CefRefPtr<CefRequestContext>());
  }
  // No record means the call does nothing, and the getter then reports false.
  void SetMouseCursorChangeDisabled(bool disabled) override {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (BrowserRecord* browser = FindBrowser(id_)) browser->cursor_change_disabled = disabled;
  }
  bool IsMouseCursorChangeDisabled() override {
    return ReadBrowser(id_, [](BrowserRecord& b) { return b.cursor_change_disabled; }, false);
  }

 private:
  const int id_;
  IMPLEMENT_REFCOUNTING(HostImpl);
};

// One object per process side of each browser, both made in CreateBrowserNow. The render-side one
// has no host.
class BrowserImpl : public CefBrowser {
 public:
  BrowserImpl(int id, CefProcessId side) : id_(id), side_(side) {}

  CefRefPtr<CefBrowserHost> GetHost() override {
    if (side_ != PID_BROWSER) return nullptr;
    return ReadBrowser(id_, [](BrowserRecord& b) { return b.host; }, CefRefPtr<CefBrowserHost>());
  }
  // True when the main frame has an earlier entry; for example history ["a", "b"] at index 1.
  bool CanGoBack() override {
    return ReadBrowser(id_, [](BrowserRecord& b) { return !b.closed && b.history_index > 0; }, false);
  }
  void GoBack() override { Step(HistoryStep::kBack); }
  // For example history ["a", "b"] at index 0: 0 + 1 < 2, so true; at index 1 it is false.
  bool CanGoForward() override {
    return ReadBrowser(
        id_, [](BrowserRecord& b) { return !b.closed && b.history_index + 1 < static_cast<int>(b.history.size()); },
        false);
  }
  void GoForward() override { Step(HistoryStep::kForward); }
  bool IsLoading() override {
    return ReadBrowser(id_, [](BrowserRecord& b) { return !b.closed && b.loading; }, false);
  }
  // A reload and a reload that ignores the cache are the same step here: NavigateNow loads the
  // frame's current URL again with TT_RELOAD.
  void Reload() override { Step(HistoryStep::kSame); }
  void ReloadIgnoreCache() override { Step(HistoryStep::kSame); }
  void StopLoad() override {}
  int GetIdentifier() override { return id_; }
  // Compared by id, so a browser's browser-side and render-side objects are the same browser.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return ReadBrowser(id_, [](BrowserRecord& b) { return b.popup; }, false); }
  // The main frame is always first in `frames`, and the object is taken for this handle's side.
  CefRefPtr<CefFrame> GetMainFrame() override {
    return ReadBrowser(id_, [this](BrowserRecord& b) { return b.frames.front().objects[side_]; },
                       CefRefPtr<CefFrame>());
  }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override { return FrameObject(id_, identifier, side_); }
  size_t GetFrameCount() override { return FrameIds(id_).size(); }
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override {
    for (int64 id : FrameIds(id_)) identifiers.push_back(id);
  }

  // A message may only go to the other side. Test records are made only while recording for tests,
  // and a delivery counts only once its task is posted.
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override {
    const CefProcessId other = side_ == PID_BROWSER ? PID_RENDERER : PID_BROWSER;
    // The target must be the opposite side; the same side, a null message or an invalid one is
    // refused.
    if (target_process != other || !message || !message->IsValid()) return false;
    int render_id = 0;
    {
      std::lock_guard<std::mutex> lock(model().mutex);
      BrowserRecord* record = FindBrowser(id_);
      // A closed browser sends nothing. The render id is read now, under the lock, because the
      // post below needs it outside the lock.
      if (!record || record->closed) return false;
      render_id = record->render_id;
    }
    CefRefPtr<CefProcessMessage> copy = CopyMessage(message, true);
    std::shared_ptr<const Delivery> delivery;
    // The argument list is written as JSON so the test records hold a readable copy of what was
    // sent.
    if (RecordingForTest()) {
      auto arguments = CefValue::Create();
      arguments->SetList(copy->GetArgumentList());
      delivery = std::make_shared<const Delivery>(Delivery{target_process, id_, copy->GetName().ToString(),
                                                           CefWriteJSON(arguments, JSON_WRITER_DEFAULT).ToString()});
    }
    const int id = id_;
    auto deliver = [id, target_process, copy, delivery] { Deliver(id, target_process, copy, delivery); };
    // Browser-side targets are reached through the UI queue, render-side targets through the
    // browser's render process queue.
    const bool posted = target_process == PID_BROWSER ? PostToBrowserProcess(TID_UI, deliver)
                                                      : PostToRenderProcess(render_id, deliver);
    // A failed post leaves no delivery recorded and reports false to the caller.
    if (!posted) return false;
    if (delivery) RecordForTest([&](Records& records) { records.deliveries.push_back(*delivery); });
    return true;
  }

 private:
  // The empty URL makes NavigateNow take the URL from the history entry or from the frame's
  // current URL.
  void Step(HistoryStep step) {
    CefRefPtr<CefFrame> main = GetMainFrame();
    if (main) Navigate(id_, main->GetIdentifier(), "", false, step);
  }

  const int id_;
  const CefProcessId side_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// A request whose setters stop working once Freeze has run, as the navigation requests handed to
// OnBeforeBrowse are.
class RequestImpl : public CefRequest {
 public:
  bool IsReadOnly() override { return read_only_; }
  CefString GetURL() override { return url_; }
  void SetURL(const CefString& url) override {
    if (!read_only_) url_ = url;
  }
  CefString GetMethod() override { return method_; }
  void SetMethod(const CefString& method) override {
    if (!read_only_) method_ = method;
  }
  TransitionType GetTransitionType() override { return transition_; }

  // After this the URL and method are fixed; later SetURL and SetMethod calls are ignored.
  void Freeze(TransitionType transition) {
    transition_ = transition;
    read_only_ = true;
  }

 private:
  CefString url_;
  CefString method_ = "GET";
  TransitionType transition_ = TT_EXPLICIT;
  bool read_only_ = false;
  IMPLEMENT_REFCOUNTING(RequestImpl);
};

// Both side objects of the frame are made with its record, and it starts without a script context.
FrameRecord NewFrame(int browser_id, int64 id, bool main, const std::string& name, const std::string& url) {
  FrameRecord frame{id, name, url, {}, nullptr};
  frame.objects[PID_BROWSER] = new FrameImpl(browser_id, id, main, PID_BROWSER);
  frame.objects[PID_RENDERER] = new FrameImpl(browser_id, id, main, PID_RENDERER);
  return frame;
}

// Declared before the lock, so the extracted node, and every reference its record holds, is
// destroyed only after the mutex is unlocked.
void RemoveBrowser(int browser_id) {
  std::map<int, BrowserRecord>::node_type removed;  // released after the lock
  std::lock_guard<std::mutex> lock(model().mutex);
  removed = model().browsers.extract(browser_id);
}

// Queues `event` for the browser's render process with its handler and the
// render side's browser and frame; `context`, when given, is entered
// meanwhile.
bool QueueRenderEvent(int browser_id,
                      int64 frame_id,
                      std::function<CefRefPtr<CefV8Context>()> context,
                      std::function<void(CefRenderProcessHandler&, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                         CefRefPtr<CefV8Context>)> event) {
  // The render process, browser and frame are looked up now, on the caller's thread. `context` is
  // called only when the task runs, so it sees the frame as it is then.
  const int render = RenderProcessOf(browser_id);
  CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, PID_RENDERER);
  CefRefPtr<CefFrame> frame = frame_id ? FrameObject(browser_id, frame_id, PID_RENDERER) : nullptr;
  // False when the render process's queue takes no task, for example after the render process has
  // ended.
  return PostToRenderProcess(render, [=] {
    CefRefPtr<CefV8Context> entered = context ? context() : nullptr;
    CefRefPtr<CefRenderProcessHandler> handler = RenderHandler(render);
    if (!handler) return;
    // Exit is called only when Enter succeeded.
    const bool in = entered && entered->Enter();
    event(*handler, browser, frame, entered);
    if (in) entered->Exit();
  });
}

void QueueBrowserCreated(int browser_id) {
  QueueRenderEvent(browser_id, 0, nullptr, [](CefRenderProcessHandler& h, auto browser, auto, auto) {
    h.OnBrowserCreated(browser);
  });
}

CefRefPtr<CefV8Context> FrameContext(int browser_id, int64 frame_id) {
  std::lock_guard<std::mutex> lock(model().mutex);
  FrameRecord* frame = FindFrame(browser_id, frame_id);
  return frame ? frame->context : nullptr;
}

// Sets the frame's context; false when the frame is gone.
bool SetFrameContext(int browser_id, int64 frame_id, CefRefPtr<CefV8Context> context) {
  // Declared before the lock, so the replaced context is released after the mutex is unlocked.
  CefRefPtr<CefV8Context> previous;  // released after the lock
  std::lock_guard<std::mutex> lock(model().mutex);
  FrameRecord* frame = FindFrame(browser_id, frame_id);
  if (!frame) return false;
  previous = frame->context;
  frame->context = context;
  return true;
}

// A crashed render process is started again for the browser's next page.
void EnsureRenderProcess(int browser_id) {
  CefRefPtr<CefApp> app;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* browser = FindBrowser(browser_id);
    if (!browser || model().renders.count(browser->render_id)) return;
    app = browser->render_app;
  }
  // Started outside the lock, as it registers the process in the model itself.
  const int render = StartRenderProcess(app, true);
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* browser = FindBrowser(browser_id);
    if (!browser) return;
    browser->render_id = render;
  }
  // The new process is told of the browser before any page event is queued on it.
  QueueBrowserCreated(browser_id);
}

// The handler hears only real changes: a second `true` while loading already, or an end load of a
// sub-frame, does not call OnLoadingStateChange.
void ReportLoadingState(int browser_id, bool loading) {
  // Looked up before taking the lock, since both lookups lock the model mutex.
  CefRefPtr<CefClient> client = ClientOf(browser_id);
  CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, PID_BROWSER);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (BrowserRecord* record = FindBrowser(browser_id)) {
      changed = record->loading != loading;
      record->loading = loading;
    }
  }
  if (!changed || !client) return;
  if (CefRefPtr<CefLoadHandler> handler = client->GetLoadHandler())
    handler->OnLoadingStateChange(browser, loading, browser->CanGoBack(), browser->CanGoForward());
}

// The new page replaces the old in the render process.
void Commit(int browser_id, int64 frame_id, const std::string& url, bool main) {
  EnsureRenderProcess(browser_id);
  std::vector<int64> gone;
  if (main)
    for (int64 id : FrameIds(browser_id))
      if (id != frame_id) gone.push_back(id);
  for (int64 id : gone) QueueContextRelease(browser_id, id);
  QueueContextRelease(browser_id, frame_id);
  const int render = RenderProcessOf(browser_id);
  PostToRenderProcess(render, [browser_id, frame_id, url, gone] {
    // Destroyed after the lock is released, together with the frames' objects and contexts.
    std::vector<FrameRecord> removed;  // released after the lock
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* browser = FindBrowser(browser_id);
    if (!browser) return;
    for (auto it = browser->frames.begin(); it != browser->frames.end();) {
      if (std::find(gone.begin(), gone.end(), it->id) != gone.end()) {
        removed.push_back(std::move(*it));
        it = browser->frames.erase(it);
      } else {
        if (it->id == frame_id) it->url = url;
        ++it;
      }
    }
  });
  // Only made while the frame still exists in the model.
  CefRefPtr<CefFrame> frame = FrameObject(browser_id, frame_id, PID_RENDERER);
  if (frame) QueueContextCreate(browser_id, frame_id, CreateV8Context(BrowserObject(browser_id, PID_RENDERER), frame));
}

// Runs on the UI queue. Back and forward act only on the main frame; for example history ["a",
// "b", "c"] at index 2 with a back step makes target 1 and loads "b".
void NavigateNow(int browser_id, int64 frame_id, std::string url, bool user_gesture, HistoryStep step) {
  CefRefPtr<CefClient> client;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
  int target_index = -1;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* record = FindBrowser(browser_id);
    FrameRecord* frame_record = FindFrame(browser_id, frame_id);
    // Closed browsers and frames that no longer exist ignore navigation.
    if (!record || record->closed || !frame_record) return;
    client = record->client;
    browser = record->objects[PID_BROWSER];
    frame = frame_record->objects[PID_BROWSER];
    const bool main = frame_record == &record->frames.front();
    if (step == HistoryStep::kSame) {
      url = frame_record->url;
    } else if (step != HistoryStep::kNew) {
      target_index = record->history_index + (step == HistoryStep::kBack ? -1 : 1);
      if (!main || target_index < 0 || target_index >= static_cast<int>(record->history.size())) return;
      url = record->history[target_index];
    }
  }
  // Nothing is loaded for an empty URL, such as a new step to "" or a reload of a frame that never
  // had a URL.
  if (url.empty()) return;
  const bool main = frame->IsMain();
  CefRefPtr<RequestImpl> request = new RequestImpl();
  request->SetURL(url);
  // Reloads are TT_RELOAD, main-frame loads TT_EXPLICIT and sub-frame loads TT_AUTO_SUBFRAME.
  const cef_transition_type_t transition =
      step == HistoryStep::kSame ? TT_RELOAD : (main ? TT_EXPLICIT : TT_AUTO_SUBFRAME);
  request->Freeze(transition);
  CefRefPtr<CefRequestHandler> request_handler = client ? client->GetRequestHandler() : nullptr;
  // A handler returning true cancels the load before history, reload count, loading state or
  // OnLoadStart change.
  if (request_handler && request_handler->OnBeforeBrowse(browser, frame, request.get(), user_gesture, false)) return;

  if (step == HistoryStep::kSame) WithRecords([&](Records& records) { ++records.reloads[browser_id]; });
  // Only main-frame loads touch history. A new step cuts off the forward entries; for example
  // ["a", "b", "c"] at index 0 loading "d" becomes ["a", "d"] at index 1.
  if (main) {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (BrowserRecord* record = FindBrowser(browser_id)) {
      if (step == HistoryStep::kNew) {
        record->history.resize(record->history_index + 1);
        record->history.push_back(url);
        record->history_index = static_cast<int>(record->history.size()) - 1;
      } else if (target_index >= 0) {
        record->history_index = target_index;
      }
    }
  }
  // Loading begins before OnLoadStart, and Commit then hands the page to the render process.
  ReportLoadingState(browser_id, true);
  if (CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr)
    load->OnLoadStart(browser, frame, transition);
  Commit(browser_id, frame_id, url, main);
}

// The end of a browser, when its native window is destroyed.
void BrowserWindowGone(int browser_id) {
  CefRefPtr<CefClient> client;
  CefRefPtr<CefBrowser> browser;
  int render = 0;
  int devtools = 0;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* record = FindBrowser(browser_id);
    if (!record || record->closed) return;
    // From here on the browser-side frames and host report the browser as gone, although the
    // record stays until the render process is done with it.
    record->closed = true;
    record->window = nullptr;
    client = record->client;
    browser = record->objects[PID_BROWSER];
    render = record->render_id;
    // DevTools end with the browser they inspect.
    devtools = record->devtools_id;
    record->devtools_id = 0;
    if (BrowserRecord* frontend = devtools ? FindBrowser(devtools) : nullptr) frontend->inspected_id = 0;
    if (BrowserRecord* inspected = record->inspected_id ? FindBrowser(record->inspected_id) : nullptr)
      if (inspected->devtools_id == browser_id) inspected->devtools_id = 0;
    record->inspected_id = 0;
  }
  // DevTools windows are closed through RequestClose, so their own client's DoClose is still
  // asked.
  if (devtools) PostToBrowserProcess(TID_UI, [devtools] { RequestClose(devtools); });
  // OnBeforeClose is posted to the UI queue even when this runs there already.
  if (client)
    PostToBrowserProcess(TID_UI, [client, browser] {
      if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler()) handler->OnBeforeClose(browser);
    });
  // Context releases are queued before OnBrowserDestroyed, so render-side handlers see each
  // context end before the browser.
  for (int64 id : FrameIds(browser_id)) QueueContextRelease(browser_id, id);
  const bool queued = QueueRenderEvent(browser_id, 0, nullptr, [](CefRenderProcessHandler& h, auto b, auto, auto) {
    h.OnBrowserDestroyed(b);
  });
  // The record goes once the render process is done with it; a render
  // process left without browsers then ends.
  const auto remove = [browser_id, render] {
    RemoveBrowser(browser_id);
    PostToBrowserProcess(TID_UI, [render] { EndRenderProcessIfUnused(render); });
  };
  // Without a render process to queue on, the record is removed at once.
  if (!queued || !PostToRenderProcess(render, remove)) remove();
}

// The browser id is stored in the window's user data only after the record exists; before that it
// reads 0 and WM_DESTROY is ignored.
LRESULT CALLBACK BrowserWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    if (const int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) BrowserWindowGone(id);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Climbs while the window has the child style. It stops at the first window without a parent, and
// a null window gives null.
HWND TopLevelAncestor(HWND window) {
  while (window && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
    HWND parent = GetParent(window);
    if (!parent) break;
    window = parent;
  }
  return window;
}

// A mutex of its own, so setting the factory does not wait on the model.
std::mutex g_factory_mutex;
CefSubprocessAppFactory g_subprocess_factory;

// What the program's entry makes for a render process; null without a factory.
CefRefPtr<CefApp> ProgramRenderApp() {
  CefSubprocessAppFactory factory;
  {
    std::lock_guard<std::mutex> lock(g_factory_mutex);
    factory = g_subprocess_factory;
  }
  // The factory is called on a copy, outside the mutex, so it may set a new factory itself.
  if (!factory) return nullptr;
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->SetProgram(CefCommandLine::GetGlobalCommandLine() ? CefCommandLine::GetGlobalCommandLine()->GetProgram()
                                                                  : CefString());
  command_line->AppendSwitchWithValue("type", "renderer");
  CefRefPtr<CefApp> app = factory(command_line);
  if (app) app->OnBeforeCommandLineProcessing("renderer", command_line);
  return app;
}

}  // namespace

// CreateBrowserNow prefers this app to the factory's whenever it must start a render process.
void SetNewRenderProcessApp(CefRefPtr<CefApp> app) {
  std::lock_guard<std::mutex> lock(model().mutex);
  model().new_render_app = app;
}

// A one-shot choice: the next browser created without a render id takes it, and it is reset to 0.
void UseRenderProcessForNextBrowser(int render_id) {
  std::lock_guard<std::mutex> lock(model().mutex);
  model().named_render_id = render_id;
}

// A one-shot failure: the next CreateBrowserNow returns 0 before doing anything else.
void FailNextBrowserCreation() {
  std::lock_guard<std::mutex> lock(model().mutex);
  model().fail_next_creation = true;
}

// Returns the new browser's id, or 0 when nothing was made. Order matters here: record, window
// user data, OnBrowserCreated queued, OnAfterCreated, the first navigation, then the remote
// report.
int CreateBrowserNow(const CefWindowInfo& window_info,
                     CefRefPtr<CefClient> client,
                     const std::string& url,
                     CefRefPtr<CefRequestContext> request_context,
                     int render_id,
                     bool is_popup,
                     bool navigate,
                     int inspected_id) {
  CefRefPtr<CefApp> new_app;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (!model().initialized) return 0;
    if (model().fail_next_creation) {
      model().fail_next_creation = false;
      return 0;
    }
    if (!render_id) {
      render_id = model().named_render_id;
      model().named_render_id = 0;
    }
    new_app = model().new_render_app;
  }
  // A render process is started only when neither the caller nor UseRenderProcessForNextBrowser
  // named one.
  if (!render_id) render_id = StartRenderProcess(new_app ? new_app : ProgramRenderApp(), true);
  CefRefPtr<CefApp> render_app;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    auto it = model().renders.find(render_id);
    // An unknown render id fails creation before any window is made.
    if (it == model().renders.end()) return 0;
    render_app = it->second.app;
  }
  // Browsers made without a request context share the global one.
  if (!request_context) request_context = CefRequestContext::GetGlobalContext();

  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = BrowserWindowProc;
  window_class.lpszClassName = kBrowserWindowClass;
  RegisterClassExW(&window_class);  // fails harmlessly once registered
  const std::wstring name = cef_internal::FromUnits(window_info.window_name.str).ToWString();
  HWND window = CreateWindowExW(window_info.ex_style, kBrowserWindowClass, name.c_str(), window_info.style,
                                window_info.x, window_info.y, window_info.width, window_info.height,
                                window_info.parent_window, window_info.menu, nullptr, nullptr);
  // A failed window makes no record, so the browser does not exist.
  if (!window) return 0;

  int id;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    // Browser ids come from one counter; frame ids from another, shared by all browsers.
    id = model().next_browser_id++;
    BrowserRecord record;
    record.render_id = render_id;
    record.render_app = render_app;
    record.popup = is_popup;
    record.client = client;
    // When navigating, the main frame's URL stays empty until Commit sets it; otherwise the URL is
    // set at once and seeds history at index 0.
    record.frames.push_back(NewFrame(id, model().next_frame_id++, true, "", navigate ? "" : url));
    record.objects[PID_BROWSER] = new BrowserImpl(id, PID_BROWSER);
    record.objects[PID_RENDERER] = new BrowserImpl(id, PID_RENDERER);
    record.host = new HostImpl(id);
    record.window = window;
    record.request_context = request_context;
    if (!navigate && !url.empty()) {
      record.history.push_back(url);
      record.history_index = 0;
    }
    // Links a DevTools browser and the browser it inspects both ways, before anyone is told of the
    // new browser.
    if (BrowserRecord* inspected = inspected_id ? FindBrowser(inspected_id) : nullptr) {
      inspected->devtools_id = id;
      record.inspected_id = inspected_id;
    }
    model().browsers.emplace(id, std::move(record));
  }
  // Set before anything can close the window, so BrowserWindowGone always finds the browser.
  SetWindowLongPtrW(window, GWLP_USERDATA, id);
  QueueBrowserCreated(id);
  if (CefRefPtr<CefLifeSpanHandler> handler = client ? client->GetLifeSpanHandler() : nullptr)
    handler->OnAfterCreated(BrowserObject(id, PID_BROWSER));
  // Frame id 0 asks FrameOrMain for the main frame's id.
  if (navigate) NavigateNow(id, FrameOrMain(id, 0), url, false, HistoryStep::kNew);
  // After the first navigation queued its page, so that what a remote test
  // does with the browser comes after it.
  ReportBrowserCreated(id, url);
  return id;
}

// Adds a sub-frame after the existing frames. It returns 0 for a missing or closed browser;
// otherwise the new frame's id.
int64 AddFrame(int browser_id, const std::string& name, const std::string& url) {
  std::lock_guard<std::mutex> lock(model().mutex);
  BrowserRecord* browser = FindBrowser(browser_id);
  if (!browser || browser->closed) return 0;
  const int64 id = model().next_frame_id++;
  browser->frames.push_back(NewFrame(browser_id, id, false, name, url));
  return id;
}

CefRefPtr<CefBrowser> BrowserObject(int browser_id, CefProcessId side) {
  return ReadBrowser(browser_id, [side](BrowserRecord& b) { return b.objects[side]; }, CefRefPtr<CefBrowser>());
}

CefRefPtr<CefFrame> FrameObject(int browser_id, int64 frame_id, CefProcessId side) {
  std::lock_guard<std::mutex> lock(model().mutex);
  FrameRecord* frame = FindFrame(browser_id, frame_id);
  return frame ? frame->objects[side] : nullptr;
}

CefRefPtr<CefClient> ClientOf(int browser_id) {
  return ReadBrowser(browser_id, [](BrowserRecord& b) { return b.client; }, CefRefPtr<CefClient>());
}

// 0 when the browser no longer exists.
int RenderProcessOf(int browser_id) {
  return ReadBrowser(browser_id, [](BrowserRecord& b) { return b.render_id; }, 0);
}

std::vector<int64> FrameIds(int browser_id) {
  std::vector<int64> ids;
  std::lock_guard<std::mutex> lock(model().mutex);
  if (BrowserRecord* browser = FindBrowser(browser_id))
    for (const FrameRecord& frame : browser->frames) ids.push_back(frame.id);
  return ids;
}

// 0 stands for the main frame; for example frames [7, 9] and id 0 give 7. A browser without frames
// gives 0.
int64 FrameOrMain(int browser_id, int64 frame_id) {
  if (frame_id) return frame_id;
  std::vector<int64> ids = FrameIds(browser_id);
  return ids.empty() ? 0 : ids.front();
}

// Always posted, even from the UI thread, so a navigation never runs inside the caller's own
// handler call.
void Navigate(int browser_id, int64 frame_id, const std::string& url, bool user_gesture, HistoryStep step) {
  PostToBrowserProcess(TID_UI, [=] { NavigateNow(browser_id, frame_id, url, user_gesture, step); });
}

// Only the main frame's end clears the loading state; a sub-frame only gets OnLoadEnd.
void EndLoad(int browser_id, int64 frame_id, int http_status) {
  PostToBrowserProcess(TID_UI, [=] {
    CefRefPtr<CefClient> client = ClientOf(browser_id);
    CefRefPtr<CefFrame> frame = FrameObject(browser_id, FrameOrMain(browser_id, frame_id), PID_BROWSER);
    if (!frame || !frame->IsValid()) return;
    if (CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr)
      load->OnLoadEnd(frame->GetBrowser(), frame, http_status);
    if (frame->IsMain()) ReportLoadingState(browser_id, false);
  });
}

// Reported with the frame's current URL. As with EndLoad, only the main frame clears the loading
// state.
void FailLoad(int browser_id, int64 frame_id, cef_errorcode_t code, const std::string& text) {
  PostToBrowserProcess(TID_UI, [=] {
    CefRefPtr<CefClient> client = ClientOf(browser_id);
    CefRefPtr<CefFrame> frame = FrameObject(browser_id, FrameOrMain(browser_id, frame_id), PID_BROWSER);
    if (!frame || !frame->IsValid()) return;
    if (CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr)
      load->OnLoadError(frame->GetBrowser(), frame, code, text, frame->GetURL());
    if (frame->IsMain()) ReportLoadingState(browser_id, false);
  });
}

// The context is looked up when the task runs, not now. So in Commit it releases the context the
// frame has then, and never the one QueueContextCreate sets afterwards.
void QueueContextRelease(int browser_id, int64 frame_id) {
  QueueRenderEvent(
      browser_id, frame_id, [=] { return FrameContext(browser_id, frame_id); },
      [=](CefRenderProcessHandler& h, auto browser, auto frame, CefRefPtr<CefV8Context> context) {
        if (!context || !context->IsValid()) return;
        h.OnContextReleased(browser, frame, context);
      });
  // The frame loses the context after the handler has seen it, also when
  // the process has no handler.
  PostToRenderProcess(RenderProcessOf(browser_id), [=] {
    CefRefPtr<CefV8Context> context = FrameContext(browser_id, frame_id);
    if (!context) return;
    SetFrameContext(browser_id, frame_id, nullptr);
    InvalidateV8Context(context);
  });
}

// The context is set first and the handler told second, on the same render queue. If the frame is
// gone, the context is invalidated and the IsValid check below skips OnContextCreated.
void QueueContextCreate(int browser_id, int64 frame_id, CefRefPtr<CefV8Context> context) {
  const int render = RenderProcessOf(browser_id);
  PostToRenderProcess(render, [=] {
    if (!SetFrameContext(browser_id, frame_id, context)) InvalidateV8Context(context);  // the frame went first
  });
  QueueRenderEvent(
      browser_id, frame_id, [context] { return context; },
      [](CefRenderProcessHandler& h, auto browser, auto frame, CefRefPtr<CefV8Context> entered) {
        if (entered->IsValid()) h.OnContextCreated(browser, frame, entered);
      });
}

// Asks once per browser. A DoClose returning true keeps the browser open; otherwise its top-level
// window gets WM_CLOSE, and the browser ends when the window is destroyed.
void RequestClose(int browser_id) {
  CefRefPtr<CefClient> client;
  CefRefPtr<CefBrowser> browser;
  HWND window;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    BrowserRecord* record = FindBrowser(browser_id);
    if (!record || record->closed || record->close_requested) return;
    record->close_requested = true;
    client = record->client;
    browser = record->objects[PID_BROWSER];
    window = record->window;
  }
  CefRefPtr<CefLifeSpanHandler> handler = client ? client->GetLifeSpanHandler() : nullptr;
  if (handler && handler->DoClose(browser)) return;
  // A child browser closes its whole top-level window. A browser without a window gets no message.
  if (HWND top = TopLevelAncestor(window)) PostMessageW(top, WM_CLOSE, 0, 0);
}

namespace {

// The render process ends: its queue drops what is pending, its windows go
// and the script contexts of its browsers turn invalid. The browsers it
// still showed, for the caller to tell.
std::vector<int> EndRenderProcess(int render_id) {
  RenderProcess gone;
  std::vector<int> browsers;
  std::vector<CefRefPtr<CefV8Context>> contexts;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    auto it = model().renders.find(render_id);
    if (it == model().renders.end()) return browsers;
    gone = std::move(it->second);
    model().renders.erase(it);
    for (auto& [id, browser] : model().browsers) {
      if (browser.render_id != render_id) continue;
      // Browsers already closing are left out, so only open browsers are told of the end.
      if (!browser.closed) browsers.push_back(id);
      for (FrameRecord& frame : browser.frames) {
        if (frame.context) contexts.push_back(frame.context);
        frame.context = nullptr;
      }
    }
  }
  // Contexts are invalidated outside the lock, before the queue drops its pending tasks.
  for (auto& context : contexts) InvalidateV8Context(context);
  gone.queue->Close();
  return browsers;
}

}  // namespace

// Only render processes marked to end with their browsers end here, and only when no browser
// record still names them.
void EndRenderProcessIfUnused(int render_id) {
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    auto render = model().renders.find(render_id);
    if (render == model().renders.end() || !render->second.ends_with_browsers) return;
    for (const auto& [id, browser] : model().browsers)
      if (browser.render_id == render_id) return;
  }
  EndRenderProcess(render_id);
}

// Each open browser's request handler hears of the crash on the UI queue. The browser's next
// navigation starts a new process through EnsureRenderProcess.
void CrashRenderProcess(int render_id) {
  for (int id : EndRenderProcess(render_id)) {
    PostToBrowserProcess(TID_UI, [id] {
      CefRefPtr<CefClient> client = ClientOf(id);
      CefRefPtr<CefBrowser> browser = BrowserObject(id, PID_BROWSER);
      CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
      if (handler && browser) handler->OnRenderProcessTerminated(browser, TS_PROCESS_CRASHED);
    });
  }
}

}  // namespace cef_internal

using namespace cef_internal;

// True means only that creation was posted to the UI queue; the browser itself is made later by
// CreateBrowserNow, which may still fail.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo,
                                   CefRefPtr<CefClient> client,
                                   const CefString& url,
                                   const CefBrowserSettings&,
                                   CefRefPtr<CefRequestContext> request_context) {
  const std::string address = url.ToString();
  return PostToBrowserProcess(TID_UI, [windowInfo, client, address, request_context] {
    CreateBrowserNow(windowInfo, client, address, request_context, 0, false, true);
  });
}

// A fresh request is writable, with method GET and transition TT_EXPLICIT.
CefRefPtr<CefRequest> CefRequest::Create() { return new RequestImpl(); }

// ProgramRenderApp uses the factory for every render process started later without a set app.
void CefSetSubprocessAppFactory(CefSubprocessAppFactory factory) {
  std::lock_guard<std::mutex> lock(cef_internal::g_factory_mutex);
  cef_internal::g_subprocess_factory = std::move(factory);
}
