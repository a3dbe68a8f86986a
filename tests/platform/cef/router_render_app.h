// A render application that gives its events to the message router first, as
// an application object does, and keeps the messages the router left.
#pragma once

#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/wrapper/cef_message_router.h"

// Hands each V8 context event and each process message to a renderer-side message router, which
// OnWebKitInitialized creates. The context and message callbacks use router directly, so
// OnWebKitInitialized has to run before any of them. Messages the router does not claim are
// recorded by name in left, and false is returned so that they stay unhandled for the caller.
class RouterRenderApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnWebKitInitialized() override { router = CefMessageRouterRendererSide::Create(CefMessageRouterConfig()); }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    router->OnContextCreated(browser, frame, context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    router->OnContextReleased(browser, frame, context);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // A message the router handles returns here without being recorded, so left holds only the
    // unclaimed names, in the order they arrived.
    if (router->OnProcessMessageReceived(browser, source, message)) return true;
    left.push_back(message->GetName().ToString());
    return false;
  }

  CefRefPtr<CefMessageRouterRendererSide> router;
  std::vector<std::string> left;
  IMPLEMENT_REFCOUNTING(RouterRenderApp);
};
