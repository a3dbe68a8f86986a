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
#include "include/cef_request_context.h"
#include "include/cef_v8.h"
#include "src/page_script.h"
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
// before CefInitialize. It lives until it crashes or CEF shuts down, also
// when its browsers have gone (one CEF starts for a browser ends with it).
int StartRenderProcess(CefRefPtr<CefApp> app);
// Queues `run` on the render process's thread.
bool RunInRenderProcess(int render_process, std::function<void()> run);

// What the program's CefBrowserHost::CreateBrowser does next: each browser
// gets a new render process running `app` (none by default), unless the
// next one is to use `render_process`; FailNextBrowserCreation makes the
// next creation fail silently.
void SetRenderProcessApp(CefRefPtr<CefApp> app);
void UseRenderProcess(int render_process);
void FailNextBrowserCreation();
// Browsers not closed yet, in creation order.
std::vector<int> OpenBrowsers();
int RenderProcessOf(int browser_id);

// A browser made at once through the browser life span (native top-level
// window, OnAfterCreated, OnBrowserCreated queued) in `render_process`,
// its main frame already showing `url` without a script context; messages
// to the browser process go to `client`.
int CreateBrowser(int render_process,
                  const std::string& url,
                  CefRefPtr<CefClient> client = nullptr,
                  bool is_popup = false);
CefRefPtr<CefBrowser> BrowserSide(int browser_id);
CefRefPtr<CefBrowser> RenderSide(int browser_id);
// A sub-frame of the main frame; returns its identifier.
int64 CreateFrame(int browser_id, const std::string& url, const std::string& name = "");
// Queues the end of the browser's native window on the UI queue: the
// browser then ends as CEF ends it (OnBeforeClose, contexts released,
// OnBrowserDestroyed); messages still on their way to it are lost.
void DestroyBrowser(int browser_id);

// Page events, queued where CEF raises them (frame 0: the main frame).
// The page navigates the frame itself (OnBeforeBrowse with user_gesture).
void Navigate(int browser_id, const std::string& url, int64 frame_id = 0, bool user_gesture = true);
// The frame's load ends, or fails with the error (failed address: the
// frame's); a main frame's end clears the loading state.
void EndLoad(int browser_id, int http_status = 200, int64 frame_id = 0);
void FailLoad(int browser_id, cef_errorcode_t code, const std::string& text, int64 frame_id = 0);
void ChangeTitle(int browser_id, const std::string& title);
void ConsoleMessage(int browser_id,
                    cef_log_severity_t level,
                    const std::string& message,
                    const std::string& source,
                    int line);
void GiveFocus(int browser_id);
void AutoResize(int browser_id, int width, int height);
// A right click on what the CM_TYPEFLAG_* flags name, at x, y.
void RightClick(int browser_id, int type_flags, int x, int y, int64 frame_id = 0);
// The menu the last right click showed; nullopt when none was shown.
using MenuItem = cef_internal::MenuItem;
std::optional<std::vector<MenuItem>> ShownMenu(int browser_id);
// Picks a command of the menu shown; true when the handler carried it out.
std::optional<bool> ChooseMenuCommand(int browser_id, int command_id);
// A page asks for storage (on the IO queue); the request's number.
int RequestQuota(int browser_id, const std::string& origin, int64 size);
using QuotaRecord = cef_internal::QuotaRecord;
QuotaRecord QuotaAnswer(int request);
// An address of a scheme the browser does not handle.
void OpenExternalUrl(int browser_id, const std::string& url);
// The browser's render process crashes (OnRenderProcessTerminated).
void CrashRenderProcess(int browser_id);
// window.close() of the page.
void PageClosesItself(int browser_id);
// window.open() of the page: OnBeforePopup, then (unless cancelled) the popup
// in the opener's render process.
void OpenPopup(int browser_id,
               const std::string& url,
               const CefPopupFeatures& features = CefPopupFeatures(),
               bool user_gesture = true);

// A download the page starts (a link, a script): OnBeforeDownload on the UI
// queue with the suggested name as a base name; the download's id. Once its
// destination is decided it is in progress and, unless held, written and
// complete; a held one waits for FinishDownload or InterruptDownload.
uint32 StartDownload(int browser_id,
                     const std::string& url,
                     const std::string& bytes,
                     const std::string& suggested_name,
                     bool hold = false);
void FinishDownload(uint32 download_id);
void InterruptDownload(uint32 download_id);
// The open save dialog of a download is answered with a path, or cancelled
// (nullopt).
void AnswerSaveDialog(uint32 download_id, std::optional<std::string> path);
// Where downloads without a path go (by default $XDG_DOWNLOAD_DIR, else
// $HOME/Downloads).
void SetDownloadFolder(const std::string& folder);
using DownloadRecord = cef_internal::DownloadRecord;
using DownloadState = cef_internal::DownloadState;
// The download's record; nullopt for an unknown id.
std::optional<DownloadRecord> Download(uint32 download_id);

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
using PageFunctionBody = cef_internal::PageFunctionBody;
CefRefPtr<CefV8Value> CreatePageFunction(const std::string& name,
                                         PageFunctionBody body = nullptr,
                                         std::optional<std::string> throws = std::nullopt);

// What a page call gave: whether it ran (the frame had a context holding a
// function of that name), its result (null when it threw) and the thrown
// message.
using PageCall = cef_internal::PageCall;
// Builds a page call's arguments in the entered context.
using PageArguments = cef_internal::PageArguments;
// Queues a call of the window function `name` of the frame's page, as page
// script would make it; the result is filled when the render process ran it.
std::shared_ptr<PageCall> CallPageFunction(int browser_id,
                                           const std::string& name,
                                           PageArguments arguments = nullptr,
                                           int64 frame_id = 0);

// A page's query through the router's "cefQuery": its id (0 until the
// call ran or when it threw) and the answers in order ("success <response>"
// or "failure <code> <message>").
struct PageQuery {
  std::shared_ptr<PageCall> call;
  std::shared_ptr<std::vector<std::string>> answers = std::make_shared<std::vector<std::string>>();
  int64 id() const;
};
PageQuery QueryFromPage(int browser_id, const std::string& request, bool persistent = false, int64 frame_id = 0);
// The page's "cefQueryCancel" of the query.
void CancelQueryFromPage(int browser_id, const PageQuery& query, int64 frame_id = 0);

// DevTools: the browser's open DevTools browser (0 for none) and every
// ShowDevTools that ran for it, in order: the DevTools browser made or
// focused, and the point inspected.
int DevToolsOf(int browser_id);
using DevToolsShow = cef_internal::DevToolsShow;
std::vector<DevToolsShow> DevToolsShows(int browser_id);

// Records. Process messages and scripts are recorded only while a test asks
// for them: ScopedCef and ResetCef switch recording on, SetRecording(false)
// leaves the stand-in as the program runs it (nothing kept).
void SetRecording(bool on);
using Delivery = cef_internal::Delivery;
std::optional<CefSettings> InitializedSettings();
int CookieManagerRequests();
// Every process message sent, in order, with its arguments as JSON.
std::vector<Delivery> Deliveries();
// Messages that reached a handler on their side, in order.
std::vector<Delivery> ReceivedMessages();
using ScriptRun = cef_internal::ScriptRun;
std::vector<ScriptRun> ScriptsRun(int browser_id);
int Pastes(int browser_id);
int Reloads(int browser_id);
// Addresses handed to the operating system.
std::vector<std::string> OsOpenedUrls();
// Main-frame addresses of the browsers still open when CEF shut down (a
// fault of the caller).
std::vector<std::string> BrowsersLeftAtShutdown();
// Runs `observer` at the start of each CefShutdown that stops a running CEF,
// before anything is torn down (order checks of the caller's shut-down).
void OnShutdown(std::function<void()> observer);
// Identity of a request context's storage: equal for contexts sharing one.
int StorageOf(CefRefPtr<CefRequestContext> context);

}  // namespace cef::testing
