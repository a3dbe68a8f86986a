/*
 * Gives the service page in the main frame a script bridge. When a context is created for the main
 * frame at the service base URL, the page gets a window function "registerKsFunc". The page calls
 * it with a name and a function, and the handler stores them in its inherited registry under that
 * name and the current browser's id. Browser-process messages named "client:on...:<fn>" reach
 * DispatchToPage through HandlerDelegate, which calls the stored function with the message's
 * arguments and logs how it went. A released context takes its registrations with it.
 */
#include "base/Logging.h"

#include "renderer/client_renderer.h"

#include <string>

#include "base/LogMask.h"
#include "browser/frame_address.h"
#include "renderer/JsFunctionRegistry.h"
#include "renderer/page_bridge.h"
#include "services/ServiceUrls.h"

namespace client {
namespace renderer {

namespace {

const char kRegisterFunction[] = "registerKsFunc";
// PageFunctionName keeps only messages that start with this and takes the text after the next
// colon. For example, "client:on:refresh" gives "refresh".
const char kMessagePrefix[] = "client:on";

// The workbench page's bridge.
class ClientRenderDelegate : public page_bridge::HandlerDelegate<ClientRenderDelegate> {
 public:
  class Handler : public page_bridge::BridgeHandler {
   public:
    // "registerKsFunc"(name, fn).
    bool Execute(const CefString& name,
                 CefRefPtr<CefV8Value> object,
                 const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval,
                 CefString& exception) override;
    // "client:on:<fn>": calls the page's fn with the message's arguments.
    bool DispatchToPage(CefRefPtr<CefProcessMessage> message, CefRefPtr<CefBrowser> browser);

   private:
    void LogReleased(const JsFunctionRegistry::Key& key) override;

    IMPLEMENT_REFCOUNTING(Handler);
  };

  ClientRenderDelegate() : handler_(new Handler()) {}

  void OnContextCreated(CefRefPtr<common::ClientAppRenderer>,
                        CefRefPtr<CefBrowser>,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    page_bridge::DebugOutput(MaskSecrets(frame->GetURL().ToString()) + ", IsMain:" + (frame->IsMain() ? "1" : "0") +
                             "\n");
    // Frames elsewhere get only the debug line and no "registerKsFunc", so their script can
    // register nothing.
    if (!IsMainFrameAt(frame, GetServiceBaseUrl())) return;
    LOG(INFO) << "client renderer: OnContextCreated";
    page_bridge::DebugOutput("client renderer: OnContextCreated \r\n");
    // Each context shares the one handler_, so a single registry serves every browser in this
    // process, kept apart by browser id.
    page_bridge::DefineWindowFunction(context, kRegisterFunction, handler_);
  }

  Handler* handler() { return handler_.get(); }

 private:
  CefRefPtr<Handler> handler_;
  IMPLEMENT_REFCOUNTING(ClientRenderDelegate);
};

bool ClientRenderDelegate::Handler::Execute(const CefString& name,
                                            CefRefPtr<CefV8Value>,
                                            const CefV8ValueList& arguments,
                                            CefRefPtr<CefV8Value>& retval,
                                            CefString&) {
  if (name != kRegisterFunction) return false;
  // Anything but exactly (string, function) is refused: the result is "Fail" and the call returns
  // false.
  if (arguments.size() != 2 || !arguments[0]->IsString() || !arguments[1]->IsFunction()) {
    retval = CefV8Value::CreateString("Fail");
    return false;
  }
  const std::string function_name = arguments[0]->GetStringValue().ToString();
  // The key is the name plus the id of the current context's browser. For example, "onUpdate"
  // registered from browser 3 is keyed ("onUpdate", 3).
  const int browser_id = Register(function_name, arguments[1]);
  LOG(INFO) << "client renderer register func: " << function_name << ", broswerId:" << browser_id;
  retval = CefV8Value::CreateString("registerKsFunc:" + function_name + " success");
  return true;
}

void ClientRenderDelegate::Handler::LogReleased(const JsFunctionRegistry::Key& key) {
  LOG(INFO) << "client renderer release func: " << key.first << ", broswerId:" << key.second;
}

bool ClientRenderDelegate::Handler::DispatchToPage(CefRefPtr<CefProcessMessage> message,
                                                   CefRefPtr<CefBrowser> browser) {
  const std::optional<std::string> fn = page_bridge::PageFunctionName(message, kMessagePrefix);
  if (!fn) return false;
  // This is false when nothing is registered under fn for this browser; the lambda runs only for a
  // call that was attempted. The result becomes OnProcessMessageReceived's handled flag.
  return page_bridge::CallRegisteredFunction(registry_, *fn, browser, message, [&](const auto& outcome) {
    if (outcome.succeeded) {
      LOG(INFO) << "client renderer call func: " << *fn << ", param: " << outcome.arguments << " success.";
      return;
    }
    LOG(ERROR) << "client renderer call func " << *fn << ", param: " << outcome.arguments << " fail.";
    // An exception text is set only for a failed call whose function reported one.
    if (!outcome.exception.empty()) LOG(ERROR) << outcome.exception;
  });
}

}  // namespace

void CreateClientRenderDelegates(common::ClientAppRenderer::DelegateSet& delegates) {
  // Each call adds a fresh delegate with its own handler and registry.
  delegates.insert(new ClientRenderDelegate());
}

}  // namespace renderer
}  // namespace client
