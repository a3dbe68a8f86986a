#include "cef/testing/cef_driver.h"

#include <map>
#include <mutex>

#include "src/command_line_internal.h"
#include "src/process_internal.h"
#include "src/v8_internal.h"
#include "win32/testing/message_driver.h"

namespace cef::testing {

using namespace cef_internal;

namespace {

class DomNode : public CefDOMNode {
 public:
  explicit DomNode(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }

 private:
  bool editable_;
  IMPLEMENT_REFCOUNTING(DomNode);
};

// The context each frame got last from CreateContext and that ReleaseContext
// has not released yet; the frame itself takes changes when they run.
std::mutex g_latest_mutex;
std::map<std::pair<int, int64>, CefRefPtr<CefV8Context>> g_latest;

CefRefPtr<CefV8Context> SwapLatestContext(int browser_id, int64 frame_id, CefRefPtr<CefV8Context> context) {
  std::lock_guard<std::mutex> lock(g_latest_mutex);
  CefRefPtr<CefV8Context>& slot = g_latest[{browser_id, frame_id}];
  std::swap(slot, context);
  if (!slot) g_latest.erase({browser_id, frame_id});
  return context;
}

void TakeLatestContexts() {
  std::map<std::pair<int, int64>, CefRefPtr<CefV8Context>> taken;  // released after the lock
  std::lock_guard<std::mutex> lock(g_latest_mutex);
  taken.swap(g_latest);
}

int64 FrameOrMain(int browser_id, int64 frame_id) {
  if (frame_id) return frame_id;
  std::vector<int64> ids = FrameIds(browser_id);
  return ids.empty() ? 0 : ids.front();
}

// Queues `event` for the browser's render process with its handler, browser
// and frame; the frame's context, when given, is entered meanwhile.
void QueueEvent(int browser_id,
                int64 frame_id,
                CefRefPtr<CefV8Context> context,
                std::function<void(CefRenderProcessHandler&, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)> event) {
  const int render = RenderProcessOf(browser_id);
  CefRefPtr<CefBrowser> browser = RenderSide(browser_id);
  CefRefPtr<CefFrame> frame = FrameObject(browser_id, frame_id, PID_RENDERER);
  PostToRenderProcess(render, [=] {
    CefRefPtr<CefRenderProcessHandler> handler = RenderHandler(render);
    if (!handler) return;
    const bool entered = context && context->Enter();
    event(*handler, browser, frame);
    if (entered) context->Exit();
  });
}

}  // namespace

ScopedCef::ScopedCef(CefRefPtr<CefApp> app, const CefSettings& settings)
    : initialized_(CefInitialize(CefMainArgs(), settings, app, nullptr)) {}

ScopedCef::~ScopedCef() { ResetCef(); }

void ResetCef() {
  CefShutdown();
  TakeLatestContexts();
  WithRecords([](Records& records) { records = Records(); });
  ClearGlobalCommandLine();
  cef_internal::SetProcessCommandLine(L"");
  win32::testing::ResetWindowing();
}

void SetProcessCommandLine(const std::wstring& command_line) { cef_internal::SetProcessCommandLine(command_line); }

void PumpUntilIdle() { win32::testing::PumpUntilIdle(); }

int StartRenderProcess(CefRefPtr<CefApp> app) { return cef_internal::StartRenderProcess(app); }

bool RunInRenderProcess(int render_process, std::function<void()> run) {
  return PostToRenderProcess(render_process, std::move(run));
}

int CreateBrowser(int render_process, const std::string& url, CefRefPtr<CefClient> client, bool is_popup) {
  const int id = AddBrowser(render_process, url, client, is_popup);
  if (id) QueueEvent(id, 0, nullptr, [](CefRenderProcessHandler& h, auto browser, auto) { h.OnBrowserCreated(browser); });
  return id;
}

CefRefPtr<CefBrowser> BrowserSide(int browser_id) { return BrowserObject(browser_id, PID_BROWSER); }

CefRefPtr<CefBrowser> RenderSide(int browser_id) { return BrowserObject(browser_id, PID_RENDERER); }

int64 CreateFrame(int browser_id, const std::string& url, const std::string& name) {
  return AddFrame(browser_id, name, url);
}

void DestroyBrowser(int browser_id) {
  for (int64 frame_id : FrameIds(browser_id)) ReleaseContext(browser_id, frame_id);
  QueueEvent(browser_id, 0, nullptr, [browser_id](CefRenderProcessHandler& h, auto browser, auto) {
    h.OnBrowserDestroyed(browser);
    RemoveBrowser(browser_id);
  });
}

CefRefPtr<CefV8Context> CreateContext(int browser_id, int64 frame_id) {
  frame_id = FrameOrMain(browser_id, frame_id);
  CefRefPtr<CefFrame> frame = FrameObject(browser_id, frame_id, PID_RENDERER);
  if (!frame) return nullptr;
  ReleaseContext(browser_id, frame_id);
  CefRefPtr<CefV8Context> context = CreateV8Context(RenderSide(browser_id), frame);
  SwapLatestContext(browser_id, frame_id, context);
  PostToRenderProcess(RenderProcessOf(browser_id),
                      [browser_id, frame_id, context] { SetFrameContext(browser_id, frame_id, context); });
  QueueEvent(browser_id, frame_id, context, [context](CefRenderProcessHandler& h, auto browser, auto frame) {
    h.OnContextCreated(browser, frame, context);
  });
  return context;
}

void ReleaseContext(int browser_id, int64 frame_id) {
  frame_id = FrameOrMain(browser_id, frame_id);
  CefRefPtr<CefV8Context> context = SwapLatestContext(browser_id, frame_id, nullptr);
  if (!context) return;
  QueueEvent(browser_id, frame_id, context, [context](CefRenderProcessHandler& h, auto browser, auto frame) {
    h.OnContextReleased(browser, frame, context);
  });
  // The handler has seen the frame with its context; now the frame loses it.
  PostToRenderProcess(RenderProcessOf(browser_id), [browser_id, frame_id, context] {
    CefRefPtr<CefFrame> frame = FrameObject(browser_id, frame_id, PID_RENDERER);
    CefRefPtr<CefV8Context> current = frame ? frame->GetV8Context() : nullptr;
    if (current && current->IsSame(context)) SetFrameContext(browser_id, frame_id, nullptr);
    InvalidateV8Context(context);
  });
}

void FocusNode(int browser_id, std::optional<bool> editable, int64 frame_id) {
  frame_id = FrameOrMain(browser_id, frame_id);
  CefRefPtr<CefDOMNode> node = editable ? new DomNode(*editable) : nullptr;
  QueueEvent(browser_id, frame_id, nullptr, [node](CefRenderProcessHandler& h, auto browser, auto frame) {
    h.OnFocusedNodeChanged(browser, frame, node);
  });
}

CefRefPtr<CefV8Value> CreatePageFunction(const std::string& name,
                                         PageFunctionBody body,
                                         std::optional<std::string> throws) {
  return CreateScriptFunction(name, [body, throws](CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                                   std::optional<std::string>& thrown) {
    CefRefPtr<CefV8Value> result = body ? body(arguments) : nullptr;
    thrown = throws;
    return result;
  });
}

std::shared_ptr<PageCall> CallPageFunction(int browser_id,
                                           const std::string& name,
                                           PageArguments arguments,
                                           int64 frame_id) {
  auto call = std::make_shared<PageCall>();
  frame_id = FrameOrMain(browser_id, frame_id);
  PostToRenderProcess(RenderProcessOf(browser_id), [=] {
    CefRefPtr<CefFrame> frame = FrameObject(browser_id, frame_id, PID_RENDERER);
    CefRefPtr<CefV8Context> context = frame ? frame->GetV8Context() : nullptr;
    if (!context || !context->Enter()) return;
    CefRefPtr<CefV8Value> function = context->GetGlobal()->GetValue(name);
    if (function && function->IsFunction()) {
      call->ran = true;
      call->result = function->ExecuteFunction(nullptr, arguments ? arguments() : CefV8ValueList());
      if (function->HasException()) call->exception = function->GetException()->GetMessage().ToString();
    }
    context->Exit();
  });
  return call;
}

std::optional<CefSettings> InitializedSettings() {
  return WithRecords([](Records& records) { return records.settings; });
}

int CookieManagerRequests() {
  return WithRecords([](Records& records) { return records.cookie_manager_requests; });
}

std::vector<Delivery> Deliveries() {
  return WithRecords([](Records& records) { return records.deliveries; });
}

int Pastes(int browser_id) {
  return WithRecords([&](Records& records) { return records.pastes[browser_id]; });
}

}  // namespace cef::testing
