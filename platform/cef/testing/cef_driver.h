// Test driver of the CEF stand-in: brings CEF up and down around a test, plays
// render processes and their pages (browsers, frames, script contexts, focus)
// and reads what the stand-in recorded. Events are queued on the render
// process's queue, as the platform delivers them; PumpUntilIdle runs them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_v8.h"
#include "src/records.h"

namespace cef::testing {

// CefInitialize on the calling thread (the test's UI thread) for the length
// of a test; ResetCef afterwards.
class ScopedCef {
 public:
  explicit ScopedCef(CefRefPtr<CefApp> app = nullptr, const CefSettings& settings = CefSettings());
  ~ScopedCef();
  ScopedCef(const ScopedCef&) = delete;
  ScopedCef& operator=(const ScopedCef&) = delete;

  bool initialized() const { return initialized_; }

 private:
  bool initialized_;
};

// Shuts CEF down, forgets the records and the process command line, and
// resets the Win32 windowing state.
void ResetCef();

// What CefExecuteProcess and CefInitialize read as the process's command line
// (GetCommandLineW when none is set).
void SetProcessCommandLine(const std::wstring& command_line);

// Runs every queue of both sides (all are served by the calling thread's
// message queue) until none has work.
void PumpUntilIdle();

// A render process running `app`; OnRenderThreadCreated (with what the
// browser application added) and OnWebKitInitialized are queued. Zero
// before CefInitialize.
int StartRenderProcess(CefRefPtr<CefApp> app);
// Queues `run` on the render process's thread.
bool RunInRenderProcess(int render_process, std::function<void()> run);

// A browser shown by the render process, with a main frame at `url`;
// messages to the browser process go to `client`. OnBrowserCreated is queued.
int CreateBrowser(int render_process,
                  const std::string& url,
                  CefRefPtr<CefClient> client = nullptr,
                  bool is_popup = false);
CefRefPtr<CefBrowser> BrowserSide(int browser_id);
CefRefPtr<CefBrowser> RenderSide(int browser_id);
// A sub-frame of the main frame; returns its identifier.
int64 CreateFrame(int browser_id, const std::string& url, const std::string& name = "");
// Releases the browser's contexts, queues OnBrowserDestroyed and then drops
// the browser; messages still on their way to it are lost.
void DestroyBrowser(int browser_id);

// The frame's new script context (frame 0: the main frame); an existing one
// is released first. The frame takes it when OnContextCreated runs, which is
// queued and runs with the context entered.
CefRefPtr<CefV8Context> CreateContext(int browser_id, int64 frame_id = 0);
// Queues OnContextReleased; the frame loses the context after the call, and
// the context and its objects turn invalid.
void ReleaseContext(int browser_id, int64 frame_id = 0);
// Queues OnFocusedNodeChanged: no node for nullopt, else a node that is
// editable or not.
void FocusNode(int browser_id, std::optional<bool> editable, int64 frame_id = 0);

// A function of page script in the entered context: it runs `body` (when
// given) and returns its result, undefined for null; with `throws` it then
// throws an Error with that message.
using PageFunctionBody = std::function<CefRefPtr<CefV8Value>(const CefV8ValueList& arguments)>;
CefRefPtr<CefV8Value> CreatePageFunction(const std::string& name,
                                         PageFunctionBody body = nullptr,
                                         std::optional<std::string> throws = std::nullopt);

// What a page call gave: whether it ran (the frame had a context holding a
// function of that name), its result (null when it threw) and the thrown
// message.
struct PageCall {
  bool ran = false;
  CefRefPtr<CefV8Value> result;
  std::string exception;
};
// Builds a page call's arguments in the entered context.
using PageArguments = std::function<CefV8ValueList()>;
// Queues a call of the window function `name` of the frame's page, as page
// script would make it; the result is filled when the render process ran it.
std::shared_ptr<PageCall> CallPageFunction(int browser_id,
                                           const std::string& name,
                                           PageArguments arguments = nullptr,
                                           int64 frame_id = 0);

// Records.
using Delivery = cef_internal::Delivery;
std::optional<CefSettings> InitializedSettings();
int CookieManagerRequests();
// Every process message sent, in order, with its arguments as JSON.
std::vector<Delivery> Deliveries();
int Pastes(int browser_id);

}  // namespace cef::testing
