// Pieces that both page bridges of the render process share.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "renderer/JsFunctionRegistry.h"
#include "renderer/client_app_renderer.h"

namespace page_bridge {

// Writes UTF-8 text to the debugger output, the held secrets masked.
void DebugOutput(const std::string& text);

// Sets a function named `name` that `handler` serves on the context's window.
void DefineWindowFunction(CefRefPtr<CefV8Context> context, const char* name, CefRefPtr<CefV8Handler> handler);

// The page function a message names: "<prefix>...:<fn>" gives fn, the text
// after the first ':' that follows the nine-character prefix; nullopt
// without the prefix or that colon. Writes the message's debugger line.
std::optional<std::string> PageFunctionName(CefRefPtr<CefProcessMessage> message, const char* prefix);

// A page function's call with the message's arguments.
struct PageCallOutcome {
  bool succeeded;         // the call gave a result
  std::string arguments;  // the arguments as JSON, secrets masked
  std::string exception;  // what it threw, secrets masked; empty if nothing
};
// Calls the function registered under fn for the browser in its own context
// (entered while the message's arguments become script values), with the
// window as receiver. False when none is registered or the call failed;
// `report` writes the bridge's records of a call that ran.
bool CallRegisteredFunction(const JsFunctionRegistry& registry,
                            const std::string& fn,
                            CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefProcessMessage> message,
                            const std::function<void(const PageCallOutcome&)>& report);

// Base of both bridges' script handlers: the page functions registered with
// them. The registry is the first field of every bridge handler.
class BridgeHandler : public CefV8Handler {
 public:
  // Forgets the functions registered in the context.
  void ReleaseContext(CefRefPtr<CefV8Context> context);

 protected:
  // Registers the function under the name for the current context's
  // browser (an existing entry stays); returns the browser's id.
  int Register(const std::string& name, CefRefPtr<CefV8Value> function);
  // Writes the bridge's record of an entry that ReleaseContext erases.
  virtual void LogReleased(const JsFunctionRegistry::Key& key) = 0;

  JsFunctionRegistry registry_;
};

// A bridge delegate: hands released contexts and process messages to its
// handler (Bridge::handler()).
template <class Bridge>
class HandlerDelegate : public common::ClientAppRenderer::Delegate {
 public:
  void OnContextReleased(CefRefPtr<common::ClientAppRenderer>,
                         CefRefPtr<CefBrowser>,
                         CefRefPtr<CefFrame>,
                         CefRefPtr<CefV8Context> context) override {
    static_cast<Bridge*>(this)->handler()->ReleaseContext(context);
  }
  bool OnProcessMessageReceived(CefRefPtr<common::ClientAppRenderer>,
                                CefRefPtr<CefBrowser> browser,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    return static_cast<Bridge*>(this)->handler()->DispatchToPage(message, browser);
  }
};

}  // namespace page_bridge
