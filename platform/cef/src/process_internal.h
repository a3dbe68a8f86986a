// The stand-in's process model: the browser process's UI and IO queues,
// render processes with queues of their own, and the browsers and frames
// that live in both. The test driver builds on these.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_menu_model.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"

namespace cef_internal {

// A copy of the message that shares nothing with it.
CefRefPtr<CefProcessMessage> CopyMessage(CefProcessMessage* message, bool read_only);

CefRefPtr<CefTask> MakeTask(std::function<void()> run);
// Queues `run` on the browser process's UI or IO queue; false when CEF is
// not initialised.
bool PostToBrowserProcess(CefThreadId thread, std::function<void()> run);
// Runs `run` now as a task of the UI queue.
void RunAsUiTask(const std::function<void()>& run);

// The process's command line as CefExecuteProcess and CefInitialize read it.
void SetProcessCommandLine(const std::wstring& command_line);

// Render processes. Zero when CEF is not initialised. One that CEF starts
// for a browser ends with its browsers (EndRenderProcessIfUnused).
int StartRenderProcess(CefRefPtr<CefApp> app, bool ends_with_browsers = false);
// Queues `run` on the render process's thread; false when it is gone.
bool PostToRenderProcess(int render_id, std::function<void()> run);
// The render process's handler; null when it has none.
CefRefPtr<CefRenderProcessHandler> RenderHandler(int render_id);
// The render process ends at once: its queue drops what is pending, its
// script contexts turn invalid, and every browser it showed gets
// OnRenderProcessTerminated. The next navigation starts a new one.
void CrashRenderProcess(int render_id);
// A render process started for browsers that shows none any more ends as
// its program exits: quietly, its windows with it.
void EndRenderProcessIfUnused(int render_id);

// What the next CefBrowserHost::CreateBrowser does: run a new render
// process with `app`, use an existing render process, or fail silently.
void SetNewRenderProcessApp(CefRefPtr<CefApp> app);
void UseRenderProcessForNextBrowser(int render_id);
void FailNextBrowserCreation();

// Creates a browser now, on the UI queue's task: native window, browser,
// OnAfterCreated, OnBrowserCreated queued in the render process (render_id
// 0: a new one). With `navigate` the main frame then navigates to `url`;
// without, it shows `url` at once, without a script context. A browser
// made as the DevTools of `inspected_id` is linked to it before
// OnAfterCreated. Zero when the creation failed.
int CreateBrowserNow(const CefWindowInfo& window_info,
                     CefRefPtr<CefClient> client,
                     const std::string& url,
                     CefRefPtr<CefRequestContext> request_context,
                     int render_id,
                     bool is_popup,
                     bool navigate,
                     int inspected_id = 0);
int64 AddFrame(int browser_id, const std::string& name, const std::string& url);
// The browser's object on one side; null for an unknown browser.
CefRefPtr<CefBrowser> BrowserObject(int browser_id, CefProcessId side);
CefRefPtr<CefFrame> FrameObject(int browser_id, int64 frame_id, CefProcessId side);
CefRefPtr<CefClient> ClientOf(int browser_id);
int RenderProcessOf(int browser_id);
std::vector<int64> FrameIds(int browser_id);
// The main frame's identifier when frame_id is 0.
int64 FrameOrMain(int browser_id, int64 frame_id);

// Navigation of a frame, queued on the UI queue: OnBeforeBrowse (true
// cancels), loading state, load start, then the render process releases
// the old context, takes the new URL and creates a new context. A main
// frame's sub-frames go with its page. The load stays open until EndLoad
// or FailLoad.
enum class HistoryStep { kNew, kSame, kBack, kForward };
void Navigate(int browser_id, int64 frame_id, const std::string& url, bool user_gesture, HistoryStep step);
void EndLoad(int browser_id, int64 frame_id, int http_status);
void FailLoad(int browser_id, int64 frame_id, cef_errorcode_t code, const std::string& text);

// Script contexts on the render side, queued there. A release runs
// OnContextReleased while the frame still has its context, then the frame
// loses it and it turns invalid; a creation gives the frame `context` and
// runs OnContextCreated.
void QueueContextRelease(int browser_id, int64 frame_id);
void QueueContextCreate(int browser_id, int64 frame_id, CefRefPtr<CefV8Context> context);

// CloseBrowser's work on the UI queue: DoClose once, WM_CLOSE to the
// top-level window when DoClose leaves the close to CEF.
void RequestClose(int browser_id);

}  // namespace cef_internal

namespace cef_internal {
// Identity of the context's storage: equal for contexts that share one.
int StorageOf(CefRefPtr<CefRequestContext> context);
// A context-menu model, empty.
CefRefPtr<CefMenuModel> CreateMenuModel();
}  // namespace cef_internal
