/*
 * Lets a test drive the program's CEF layer. ScopedCef starts CEF with recording on, and ResetCef
 * shuts it down and wipes the shared records, command line, subprocess app factory and windowing
 * state. Most functions forward to cef_internal to play browser, frame, page, download and menu
 * events; those events are queued on process queues and only run when PumpUntilIdle drains them.
 * Readers take the records lock through WithRecords and return copies or per-browser filtered
 * subsets, while the browser model is read under model().mutex. Focus events build a DomNode and
 * go through QueueEvent.
 */
#include "cef/testing/cef_driver.h"

#include "include/cef_subprocess_standin.h"

#include "src/command_line_internal.h"
#include "src/download.h"
#include "src/model.h"
#include "src/page_events.h"
#include "src/page_script.h"
#include "src/process_internal.h"
#include "src/v8_internal.h"
#include "win32/testing/message_driver.h"

namespace cef::testing {

using namespace cef_internal;

namespace {

// A focused node for OnFocusedNodeChanged that carries only whether it is editable. It reports no
// parent, siblings or children, so a handler walking the tree from it stops at once.
class DomNode : public CefDOMNode {
 public:
  explicit DomNode(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }
  CefRefPtr<CefDOMNode> GetParent() override { return nullptr; }
  CefRefPtr<CefDOMNode> GetPreviousSibling() override { return nullptr; }
  CefRefPtr<CefDOMNode> GetNextSibling() override { return nullptr; }
  bool HasChildren() override { return false; }
  CefRefPtr<CefDOMNode> GetFirstChild() override { return nullptr; }
  CefRefPtr<CefDOMNode> GetLastChild() override { return nullptr; }

 private:
  bool editable_;
  IMPLEMENT_REFCOUNTING(DomNode);
};

// Queues `event` for the browser's render process with its handler, browser
// and frame.
void QueueEvent(int browser_id,
                int64 frame_id,
                std::function<void(CefRenderProcessHandler&, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)> event) {
  // The render process, render-side browser and frame are resolved now, on the caller's thread, so
  // the queued event gets the objects that existed when it was queued.
  const int render = cef_internal::RenderProcessOf(browser_id);
  CefRefPtr<CefBrowser> browser = RenderSide(browser_id);
  CefRefPtr<CefFrame> frame = FrameObject(browser_id, frame_id, PID_RENDERER);
  PostToRenderProcess(render, [=] {
    // The handler is looked up only when the task runs; if the render process has none by then,
    // the event is dropped.
    if (CefRefPtr<CefRenderProcessHandler> handler = RenderHandler(render)) event(*handler, browser, frame);
  });
}

}  // namespace

ScopedCef::ScopedCef(CefRefPtr<CefApp> app, const CefSettings& settings) : initialized_(false) {
  // Recording is switched on before CefInitialize so that what initialization records is kept.
  SetRecording(true);
  initialized_ = CefInitialize(CefMainArgs(), settings, app, nullptr);
}

ScopedCef::~ScopedCef() { ResetCef(); }

// CefShutdown runs before the records are wiped, so whatever shutdown records does not leak into
// the next test. Recording is then turned back on, matching the state ScopedCef leaves.
void ResetCef() {
  CefShutdown();
  WithRecords([](Records& records) {
    records = Records();
    records.recording = true;
  });
  ClearGlobalCommandLine();
  cef_internal::SetProcessCommandLine(L"");
  CefSetSubprocessAppFactory(nullptr);
  win32::testing::ResetWindowing();
}

void SetProcessCommandLine(const std::wstring& command_line) { cef_internal::SetProcessCommandLine(command_line); }

void PumpUntilIdle() { win32::testing::PumpUntilIdle(); }

int StartRenderProcess(CefRefPtr<CefApp> app) { return cef_internal::StartRenderProcess(app); }

bool RunInRenderProcess(int render_process, std::function<void()> run) {
  return PostToRenderProcess(render_process, std::move(run));
}

void SetRenderProcessApp(CefRefPtr<CefApp> app) { SetNewRenderProcessApp(app); }

void UseRenderProcess(int render_process) { UseRenderProcessForNextBrowser(render_process); }

void FailNextBrowserCreation() { cef_internal::FailNextBrowserCreation(); }

std::vector<int> OpenBrowsers() {
  std::vector<int> open;
  // The model lock is held while iterating, so a browser closing or being created on another
  // thread cannot change the map mid-walk. Closed browsers are skipped.
  std::lock_guard<std::mutex> lock(model().mutex);
  for (const auto& [id, browser] : model().browsers)
    if (!browser.closed) open.push_back(id);
  return open;
}

int RenderProcessOf(int browser_id) { return cef_internal::RenderProcessOf(browser_id); }

int CreateBrowser(int render_process, const std::string& url, CefRefPtr<CefClient> client, bool is_popup) {
  // A zero render process, which StartRenderProcess gives before CefInitialize, creates nothing
  // and returns 0.
  if (!render_process) return 0;
  CefWindowInfo window_info;
  // A popup with no parent makes the browser's native window top-level.
  window_info.SetAsPopup(nullptr, "");
  int id = 0;
  // id is captured by reference and read right after RunAsUiTask returns, so that call must have
  // run the task by then.
  RunAsUiTask([&] { id = CreateBrowserNow(window_info, client, url, nullptr, render_process, is_popup, false); });
  return id;
}

CefRefPtr<CefBrowser> BrowserSide(int browser_id) { return BrowserObject(browser_id, PID_BROWSER); }

CefRefPtr<CefBrowser> RenderSide(int browser_id) { return BrowserObject(browser_id, PID_RENDERER); }

int64 CreateFrame(int browser_id, const std::string& url, const std::string& name) {
  return AddFrame(browser_id, name, url);
}

// If the browser, its host or its window is missing, nothing is queued. DestroyWindow is posted to
// the UI queue rather than called, so the teardown happens when the queue is pumped.
void DestroyBrowser(int browser_id) {
  CefRefPtr<CefBrowser> browser = BrowserSide(browser_id);
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  HWND window = host ? host->GetWindowHandle() : nullptr;
  if (window) PostToBrowserProcess(TID_UI, [window] { DestroyWindow(window); });
}

CefRefPtr<CefV8Context> CreateContext(int browser_id, int64 frame_id) {
  return CreateFrameContext(browser_id, frame_id);
}

// FrameOrMain turns frame 0 into the main frame's id before the release is queued.
void ReleaseContext(int browser_id, int64 frame_id) { QueueContextRelease(browser_id, FrameOrMain(browser_id, frame_id)); }

void Navigate(int browser_id, const std::string& url, int64 frame_id, bool user_gesture) {
  cef_internal::Navigate(browser_id, FrameOrMain(browser_id, frame_id), url, user_gesture, HistoryStep::kNew);
}

// Unlike Navigate, the frame id is passed through as given.
void EndLoad(int browser_id, int http_status, int64 frame_id) { cef_internal::EndLoad(browser_id, frame_id, http_status); }

void FailLoad(int browser_id, cef_errorcode_t code, const std::string& text, int64 frame_id) {
  cef_internal::FailLoad(browser_id, frame_id, code, text);
}

void ChangeTitle(int browser_id, const std::string& title) { cef_internal::ChangeTitle(browser_id, title); }

void ConsoleMessage(int browser_id,
                    cef_log_severity_t level,
                    const std::string& message,
                    const std::string& source,
                    int line) {
  cef_internal::ConsoleMessage(browser_id, level, message, source, line);
}

void GiveFocus(int browser_id) { GotFocus(browser_id); }

void AutoResize(int browser_id, int width, int height) { cef_internal::AutoResize(browser_id, width, height); }

void RightClick(int browser_id, int type_flags, int x, int y, int64 frame_id) {
  cef_internal::RightClick(browser_id, frame_id, type_flags, x, y);
}

// Gives a copy of the menu recorded for the browser, or nullopt when the records hold no entry for
// it.
std::optional<std::vector<MenuItem>> ShownMenu(int browser_id) {
  return WithRecords([&](Records& records) {
    auto it = records.menus.find(browser_id);
    return it == records.menus.end() ? std::nullopt : it->second;
  });
}

// The number of recorded commands before the choice tells whether the handler was reached. For
// example, with 2 entries before and 3 after pumping, the result is the third entry's handled
// flag; still 2 gives nullopt. Pumping also runs any other queued work.
std::optional<bool> ChooseMenuCommand(int browser_id, int command_id) {
  const size_t before = WithRecords([](Records& records) { return records.menu_commands.size(); });
  cef_internal::ChooseMenuCommand(browser_id, command_id);
  PumpUntilIdle();
  return WithRecords([&](Records& records) -> std::optional<bool> {
    if (records.menu_commands.size() == before) return std::nullopt;
    return records.menu_commands.back().handled;
  });
}

int RequestQuota(int browser_id, const std::string& origin, int64 size) {
  return cef_internal::RequestQuota(browser_id, origin, size);
}

QuotaRecord QuotaAnswer(int request) {
  return WithRecords([&](Records& records) {
    // An index outside the recorded requests gives a default QuotaRecord; with 2 records, requests
    // -1 and 2 both do.
    return request >= 0 && static_cast<size_t>(request) < records.quotas.size() ? records.quotas[request]
                                                                                 : QuotaRecord();
  });
}

void OpenExternalUrl(int browser_id, const std::string& url) { cef_internal::OpenExternalUrl(browser_id, url); }

void CrashRenderProcess(int browser_id) { cef_internal::CrashRenderProcess(cef_internal::RenderProcessOf(browser_id)); }

void PageClosesItself(int browser_id) { cef_internal::PageClosesItself(browser_id); }

void OpenPopup(int browser_id, const std::string& url, const CefPopupFeatures& features, bool user_gesture) {
  cef_internal::OpenPopup(browser_id, url, features, user_gesture);
}

uint32 StartDownload(int browser_id,
                     const std::string& url,
                     const std::string& bytes,
                     const std::string& suggested_name,
                     bool hold) {
  return cef_internal::StartDownload(browser_id, url, bytes, suggested_name, hold);
}

void FinishDownload(uint32 download_id) { cef_internal::FinishDownload(download_id); }

void InterruptDownload(uint32 download_id) { cef_internal::InterruptDownload(download_id); }

void AnswerSaveDialog(uint32 download_id, std::optional<std::string> path) {
  cef_internal::AnswerSaveDialog(download_id, std::move(path));
}

void SetDownloadFolder(const std::string& folder) {
  WithRecords([&](Records& records) { records.download_folder = folder; });
}

std::optional<DownloadRecord> Download(uint32 download_id) {
  return WithRecords([&](Records& records) -> std::optional<DownloadRecord> {
    auto it = records.downloads.find(download_id);
    if (it == records.downloads.end()) return std::nullopt;
    return it->second;
  });
}

void FocusNode(int browser_id, std::optional<bool> editable, int64 frame_id) {
  frame_id = FrameOrMain(browser_id, frame_id);
  // nullopt gives a null node. Otherwise the node is made here and shared by the queued lambda.
  CefRefPtr<CefDOMNode> node = editable ? new DomNode(*editable) : nullptr;
  QueueEvent(browser_id, frame_id, [node](CefRenderProcessHandler& h, auto browser, auto frame) {
    h.OnFocusedNodeChanged(browser, frame, node);
  });
}

CefRefPtr<CefV8Value> CreatePageFunction(const std::string& name,
                                         PageFunctionBody body,
                                         std::optional<std::string> throws) {
  return cef_internal::CreatePageFunction(name, std::move(body), std::move(throws));
}

std::shared_ptr<PageCall> CallPageFunction(int browser_id,
                                           const std::string& name,
                                           PageArguments arguments,
                                           int64 frame_id) {
  return cef_internal::CallPageFunction(browser_id, name, std::move(arguments), frame_id);
}

int64 PageQuery::id() const {
  // Gives 0 while the call has not run, or when it threw and left no result.
  if (!call || !call->result) return 0;
  // A non-integer result is truncated by the cast, so 7.9 gives 7.
  return call->result->IsInt() ? call->result->GetIntValue() : static_cast<int64>(call->result->GetDoubleValue());
}

PageQuery QueryFromPage(int browser_id, const std::string& request, bool persistent, int64 frame_id) {
  PageQuery query;
  // The callback holds its own copy of the answers pointer, so answers arriving after this returns
  // still land in the vector every copy of the PageQuery shares. Success "ok" is stored as
  // "success ok"; failure code 5 with "bad" as "failure 5 bad".
  auto answers = query.answers;
  query.call = cef_internal::QueryFromPage(browser_id, request, persistent, frame_id, [answers](const QueryAnswer& a) {
    answers->push_back(a.success ? "success " + a.text : "failure " + std::to_string(a.code) + " " + a.text);
  });
  return query;
}

void CancelQueryFromPage(int browser_id, const PageQuery& query, int64 frame_id) {
  // The copy keeps the query's call alive inside the arguments builder. id() is read when the
  // cancel call builds its arguments in the render process, so a query call queued earlier has its
  // id by then. The id is narrowed to int32.
  PageQuery copy = query;
  CallPageFunction(browser_id, "cefQueryCancel", [copy] {
    return CefV8ValueList{CefV8Value::CreateInt(static_cast<int32>(copy.id()))};
  }, frame_id);
}

std::optional<CefSettings> InitializedSettings() {
  return WithRecords([](Records& records) { return records.settings; });
}

int CookieManagerRequests() {
  return WithRecords([](Records& records) { return records.cookie_manager_requests; });
}

void SetRecording(bool on) {
  WithRecords([on](Records& records) { records.recording = on; });
}

std::vector<Delivery> Deliveries() {
  return WithRecords([](Records& records) { return records.deliveries; });
}

std::vector<Delivery> ReceivedMessages() {
  return WithRecords([](Records& records) { return records.received; });
}

std::vector<ScriptRun> ScriptsRun(int browser_id) {
  std::vector<ScriptRun> runs;
  // Only runs of this browser are copied, in recorded order, under the records lock.
  WithRecords([&](Records& records) {
    for (const ScriptRun& run : records.scripts)
      if (run.browser_id == browser_id) runs.push_back(run);
  });
  return runs;
}

int Pastes(int browser_id) {
  return WithRecords([&](Records& records) { return records.pastes[browser_id]; });
}

int Reloads(int browser_id) {
  return WithRecords([&](Records& records) { return records.reloads[browser_id]; });
}

std::vector<std::string> OsOpenedUrls() {
  return WithRecords([](Records& records) { return records.os_opened; });
}

std::vector<std::string> BrowsersLeftAtShutdown() {
  return WithRecords([](Records& records) { return records.left_at_shutdown; });
}

void OnShutdown(std::function<void()> observer) {
  // Replaces any earlier observer; ResetCef drops it along with the other records.
  WithRecords([&](Records& records) { records.shutdown_observer = std::move(observer); });
}

int StorageOf(CefRefPtr<CefRequestContext> context) { return cef_internal::StorageOf(context); }

int DevToolsOf(int browser_id) {
  std::lock_guard<std::mutex> lock(model().mutex);
  // An unknown browser, like one without DevTools, gives 0.
  BrowserRecord* browser = FindBrowser(browser_id);
  return browser ? browser->devtools_id : 0;
}

std::vector<DevToolsShow> DevToolsShows(int browser_id) {
  std::vector<DevToolsShow> shows;
  WithRecords([&](Records& records) {
    // Only shows whose inspected browser matches are kept, in recorded order.
    for (const DevToolsShow& show : records.devtools_shows)
      if (show.inspected_id == browser_id) shows.push_back(show);
  });
  return shows;
}

}  // namespace cef::testing
