// What a page's own script does in its render process: calls of window
// functions, the router's "cefQuery" with its answers, new script contexts.
// The test driver and the remote driver channel both play pages with these.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "include/cef_v8.h"

namespace cef_internal {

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
// Queues a call of the window function `name` of the frame's page (0: the
// main frame), as page script would make it; `done` (when given) runs in the
// render process after the call, whether or not it ran.
std::shared_ptr<PageCall> CallPageFunction(int browser_id,
                                           const std::string& name,
                                           PageArguments arguments,
                                           int64 frame_id,
                                           std::function<void(const PageCall&)> done = nullptr);

// One answer of a page's query: success with the response, or failure with
// code and message.
struct QueryAnswer {
  bool success = false;
  int code = 0;
  std::string text;
};
// The page calls "cefQuery" with the request; each answer goes to `answered`
// in the render process.
std::shared_ptr<PageCall> QueryFromPage(int browser_id,
                                        const std::string& request,
                                        bool persistent,
                                        int64 frame_id,
                                        std::function<void(const QueryAnswer&)> answered,
                                        std::function<void(const PageCall&)> done = nullptr);

// The frame's new script context (0: the main frame); an existing one is
// released first. The frame takes it when OnContextCreated runs.
CefRefPtr<CefV8Context> CreateFrameContext(int browser_id, int64 frame_id);

}  // namespace cef_internal
