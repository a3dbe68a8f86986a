#include "renderer/wechat_renderer.h"

#include <glog/logging.h>

#include "DeploymentSettings.h"
#include "browser/frame_address.h"
#include "renderer/JsFunctionRegistry.h"
#include "renderer/page_bridge.h"

namespace wechat {
namespace renderer {

namespace {

const char kRegisterFunction[] = "registerKsFunc";
const char kTaskFunction[] = "rendereRecvFunc";
const char kMessagePrefix[] = "wechat:on";
const char kTickFunction[] = "WxTickTock";
const char kContextCreatedMessage[] = "OnContextCreated";

// The web WeChat pages' bridge.
class WechatRenderDelegate : public page_bridge::HandlerDelegate<WechatRenderDelegate> {
 public:
  class Handler : public page_bridge::BridgeHandler {
   public:
    // "registerKsFunc"(fn) or (name, fn); "rendereRecvFunc"(json).
    bool Execute(const CefString& name,
                 CefRefPtr<CefV8Value> object,
                 const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval,
                 CefString& exception) override;
    // "wechat:on:<fn>": runs the group-message scheduler for "WxTickTock",
    // else calls the page's fn with the message's arguments.
    bool DispatchToPage(CefRefPtr<CefProcessMessage> message, CefRefPtr<CefBrowser> browser);

    // Group-message tasks: one scheduler tick for the browser's page.
    void RunGroupTaskScheduler(CefRefPtr<CefBrowser> browser);

   private:
    // Group-message tasks: a command of the page's "rendereRecvFunc"; true
    // when carried out, with the result set.
    bool ReceiveGroupTaskCommand(const CefString& json, CefRefPtr<CefV8Value>& retval);
    void LogReleased(const JsFunctionRegistry::Key& key) override;

    IMPLEMENT_REFCOUNTING(Handler);
  };

  WechatRenderDelegate() : handler_(new Handler()) {}

  void OnContextCreated(CefRefPtr<common::ClientAppRenderer>,
                        CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    if (!IsMainFrameAt(frame, WECHAT_ORIGIN_1) && !IsMainFrameAt(frame, WECHAT_ORIGIN_2))
      return;
    LOG(INFO) << "wechat renderer : OnContextCreated";
    page_bridge::DebugOutput("wechat renderer: OnContextCreated \r\n");
    page_bridge::DefineWindowFunction(context, kRegisterFunction, handler_);
    page_bridge::DefineWindowFunction(context, kTaskFunction, handler_);
    browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(kContextCreatedMessage));
  }

  Handler* handler() { return handler_.get(); }

 private:
  CefRefPtr<Handler> handler_;
  IMPLEMENT_REFCOUNTING(WechatRenderDelegate);
};

bool WechatRenderDelegate::Handler::Execute(const CefString& name,
                                            CefRefPtr<CefV8Value>,
                                            const CefV8ValueList& arguments,
                                            CefRefPtr<CefV8Value>& retval,
                                            CefString&) {
  if (name == kRegisterFunction) {
    CefRefPtr<CefV8Value> function;
    std::string function_name;
    if (arguments.size() == 1 && arguments[0]->IsFunction()) {
      function = arguments[0];
      function_name = function->GetFunctionName().ToString();
    } else if (arguments.size() == 2 && arguments[1]->IsFunction() && arguments[0]->IsString()) {
      function = arguments[1];
      function_name = arguments[0]->GetStringValue().ToString();
    } else {
      retval = CefV8Value::CreateString("Fail");
      return false;
    }
    if (function_name.empty()) return false;
    const int browser_id = Register(function_name, function);
    LOG(INFO) << "wechat renderer register func: " << function_name << ", broswerId:" << browser_id;
    retval = CefV8Value::CreateString("registerKsFunc:" + function_name + " success");
    return true;
  }
  if (name == kTaskFunction && arguments.size() == 1 && arguments[0]->IsString())
    return ReceiveGroupTaskCommand(arguments[0]->GetStringValue(), retval);
  retval = CefV8Value::CreateString("Fail");
  return false;
}

void WechatRenderDelegate::Handler::LogReleased(const JsFunctionRegistry::Key& key) {
  LOG(INFO) << "wechat renderer release func: " << key.first << ", broswerId:" << key.second;
}

bool WechatRenderDelegate::Handler::DispatchToPage(CefRefPtr<CefProcessMessage> message,
                                                   CefRefPtr<CefBrowser> browser) {
  const std::optional<std::string> fn = page_bridge::PageFunctionName(message, kMessagePrefix);
  if (!fn) return false;
  if (*fn == kTickFunction) {
    RunGroupTaskScheduler(browser);
    return true;
  }
  return page_bridge::CallRegisteredFunction(registry_, *fn, browser, message, [&](const auto& outcome) {
    if (outcome.succeeded) {
      LOG(INFO) << "wechat renderer call func: " << *fn << ", param: " << outcome.arguments << " success.";
      return;
    }
    LOG(ERROR) << "wechat renderer call func: " << *fn << ", param: " << outcome.arguments << " failed.";
    if (!outcome.exception.empty()) LOG(ERROR) << outcome.exception;
  });
}

// Filled by the group-message task store.
void WechatRenderDelegate::Handler::RunGroupTaskScheduler(CefRefPtr<CefBrowser>) {}

// Filled by the group-message task store; until then no command is carried out.
bool WechatRenderDelegate::Handler::ReceiveGroupTaskCommand(const CefString&, CefRefPtr<CefV8Value>& retval) {
  retval = CefV8Value::CreateString("Fail");
  return false;
}

}  // namespace

void CreateWechatRenderDelegates(common::ClientAppRenderer::DelegateSet& delegates) {
  delegates.insert(new WechatRenderDelegate());
}

}  // namespace renderer
}  // namespace wechat
