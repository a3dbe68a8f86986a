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
#include "include/cef_task.h"

namespace cef_internal {

// A copy of the message that shares nothing with it.
CefRefPtr<CefProcessMessage> CopyMessage(CefProcessMessage* message, bool read_only);

CefRefPtr<CefTask> MakeTask(std::function<void()> run);

// The process's command line as CefExecuteProcess and CefInitialize read it.
void SetProcessCommandLine(const std::wstring& command_line);

// Render processes. Zero when CEF is not initialised.
int StartRenderProcess(CefRefPtr<CefApp> app);
// Queues `run` on the render process's thread; false when it is gone.
bool PostToRenderProcess(int render_id, std::function<void()> run);
// The render process's handler; null when it has none.
CefRefPtr<CefRenderProcessHandler> RenderHandler(int render_id);

// Browsers, with a main frame; zero when the render process is unknown.
int AddBrowser(int render_id, const std::string& url, CefRefPtr<CefClient> client, bool is_popup);
int64 AddFrame(int browser_id, const std::string& name, const std::string& url);
void RemoveBrowser(int browser_id);
// The browser's object on one side; null for an unknown browser.
CefRefPtr<CefBrowser> BrowserObject(int browser_id, CefProcessId side);
CefRefPtr<CefFrame> FrameObject(int browser_id, int64 frame_id, CefProcessId side);
int RenderProcessOf(int browser_id);
std::vector<int64> FrameIds(int browser_id);

// The frame's current script context on the render side.
void SetFrameContext(int browser_id, int64 frame_id, CefRefPtr<CefV8Context> context);

}  // namespace cef_internal
