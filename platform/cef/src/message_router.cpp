#include "include/wrapper/cef_message_router.h"

#include "src/records.h"

namespace cef_internal {
namespace {

class RendererSideImpl : public CefMessageRouterRendererSide {
 public:
  explicit RendererSideImpl(const CefMessageRouterConfig& config) : config_(config) {
    Record("Create", 0, config.js_query_function.ToString() + "," + config.js_cancel_function.ToString());
  }

  int GetPendingCount(CefRefPtr<CefBrowser>, CefRefPtr<CefV8Context>) override { return 0; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context>) override {
    Record("OnContextCreated", browser->GetIdentifier(), frame->GetURL().ToString());
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context>) override {
    Record("OnContextReleased", browser->GetIdentifier(), frame->GetURL().ToString());
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string name = message->GetName().ToString();
    Record("OnProcessMessageReceived", browser->GetIdentifier(), name);
    return name == config_.js_query_function.ToString() + "Msg";
  }

 private:
  static void Record(const char* call, int browser_id, const std::string& detail) {
    WithRecords([&](Records& records) { records.router_calls.push_back({call, browser_id, detail}); });
  }

  CefMessageRouterConfig config_;
  IMPLEMENT_REFCOUNTING(RendererSideImpl);
};

}  // namespace
}  // namespace cef_internal

CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(const CefMessageRouterConfig& config) {
  return new cef_internal::RendererSideImpl(config);
}
