// State of the stand-in's processes and browsers, shared by the sources
// that model them. Everything in Model is guarded by its mutex; no client
// code runs under it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"
#include "src/task_queue.h"

namespace cef_internal {

struct FrameRecord {
  int64 id;
  std::string name;
  std::string url;
  CefRefPtr<CefFrame> objects[2];  // by CefProcessId
  CefRefPtr<CefV8Context> context;
};

struct BrowserRecord {
  int render_id = 0;
  // Runs in the render process; a crashed process is started again with it.
  CefRefPtr<CefApp> render_app;
  bool popup = false;
  CefRefPtr<CefClient> client;
  std::vector<FrameRecord> frames;  // main frame first
  CefRefPtr<CefBrowser> objects[2];
  CefRefPtr<CefBrowserHost> host;
  HWND window = nullptr;
  CefRefPtr<CefRequestContext> request_context;
  bool close_requested = false;
  // The native window is gone: browser and frames are invalid.
  bool closed = false;
  bool loading = false;
  bool cursor_change_disabled = false;
  std::vector<std::string> history;
  int history_index = -1;
  // The open DevTools browser of this one, and for a DevTools browser the
  // browser it inspects; 0 for none.
  int devtools_id = 0;
  int inspected_id = 0;
};

struct RenderProcess {
  CefRefPtr<CefApp> app;
  std::shared_ptr<TaskQueue> queue;
  // Started by CEF for a browser: it ends once it shows no browser. One the
  // driver started lives until CEF shuts down or it crashes.
  bool ends_with_browsers = false;
};

struct Model {
  std::mutex mutex;
  std::wstring command_line;
  bool initialized = false;
  std::thread::id ui_thread;
  CefRefPtr<CefApp> app;
  std::u16string cache_path;  // of the global request context
  std::shared_ptr<TaskQueue> ui;
  std::shared_ptr<TaskQueue> io;
  std::map<int, RenderProcess> renders;
  std::map<int, BrowserRecord> browsers;
  int next_render_id = 1;
  int next_browser_id = 1;
  int64 next_frame_id = 1;
  bool quit_requested = false;
  // What the next CefBrowserHost::CreateBrowser uses (set by the driver).
  CefRefPtr<CefApp> new_render_app;
  int named_render_id = 0;
  bool fail_next_creation = false;
  CefRefPtr<CefRequestContext> global_context;
  // Storages on a cache path, by path: the id and how many contexts use it.
  // A storage ends with its last context; ids are never reused.
  std::map<std::u16string, std::pair<int, int>> storages;
  int next_storage_id = 1;
};

Model& model();
// Under the lock.
BrowserRecord* FindBrowser(int id);
FrameRecord* FindFrame(int browser_id, int64 frame_id);

}  // namespace cef_internal
