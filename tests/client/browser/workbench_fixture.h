// The workbench page and its browser on the CEF stand-in: a render process
// running the real application object (the router's page half included), a
// workbench browser whose page calls "cefQuery", and a recording ZELDelegate.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingDelegate.h"
#include "browser/zel_msg_handler.h"
#include "cef/testing/cef_driver.h"
#include "renderer/client_app_renderer.h"
#include "services/ServiceUrls.h"

namespace workbench_test {

// The browser's client: hands the router's messages to a browser-side
// router that carries the workbench's query handler.
class RouterClient : public CefClient {
 public:
  explicit RouterClient(ZELDelegate* delegate)
      : router(CefMessageRouterBrowserSide::Create(CefMessageRouterConfig())), handler(zel::CreateHandler(delegate)) {
    router->AddHandler(handler.get(), false);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    return router->OnProcessMessageReceived(browser, source, message);
  }

  CefRefPtr<CefMessageRouterBrowserSide> router;
  std::unique_ptr<CefMessageRouterBrowserSide::Handler> handler;
  IMPLEMENT_REFCOUNTING(RouterClient);
};

// A page's "cefQuery" call and the answers its callbacks received
// ("success <text>", "failure <code> <text>").
struct PageQuery {
  std::shared_ptr<cef::testing::PageCall> call;
  std::shared_ptr<std::vector<std::string>> answers = std::make_shared<std::vector<std::string>>();
};

class WorkbenchTest : public ::testing::Test {
 public:
  void SetUp() override {
    app_ = new common::ClientAppRenderer();
    render_ = cef::testing::StartRenderProcess(app_.get());
    client_ = new RouterClient(&delegate_);
    workbench_ = OpenPage(WorkbenchUrl());
    delegate_.workbench = workbench_;
  }

  static std::string WorkbenchUrl() { return GetServiceBaseUrl() + "workbench/#/chat"; }

  // A browser of the render process at `url` with a script context in its
  // main frame.
  int OpenPage(const std::string& url) {
    const int browser = cef::testing::CreateBrowser(render_, url, client_.get());
    cef::testing::CreateContext(browser);
    cef::testing::PumpUntilIdle();
    return browser;
  }

  // The frame's page calls cefQuery({request, onSuccess, onFailure}); pumped.
  PageQuery Query(const std::string& request, int browser = 0, int64 frame = 0) {
    PageQuery query;
    auto answers = query.answers;
    query.call = cef::testing::CallPageFunction(
        browser ? browser : workbench_, "cefQuery",
        [=] {
          CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
          object->SetValue("request", CefV8Value::CreateString(request), V8_PROPERTY_ATTRIBUTE_NONE);
          object->SetValue("onSuccess", cef::testing::CreatePageFunction("onSuccess", [answers](const CefV8ValueList& a) {
                             answers->push_back("success " + a[0]->GetStringValue().ToString());
                             return nullptr;
                           }),
                           V8_PROPERTY_ATTRIBUTE_NONE);
          object->SetValue("onFailure", cef::testing::CreatePageFunction("onFailure", [answers](const CefV8ValueList& a) {
                             answers->push_back("failure " + std::to_string(a[0]->GetIntValue()) + " " +
                                                a[1]->GetStringValue().ToString());
                             return nullptr;
                           }),
                           V8_PROPERTY_ATTRIBUTE_NONE);
          return CefV8ValueList{object};
        },
        frame);
    cef::testing::PumpUntilIdle();
    return query;
  }

  // Open queries of the workbench's query handler.
  int Pending() {
    return client_->router->GetPendingCount(cef::testing::BrowserSide(workbench_), client_->handler.get());
  }

  static constexpr const char* kCanceled = "failure -1 The query has been canceled";

  cef::testing::ScopedCef cef_;
  CefRefPtr<common::ClientAppRenderer> app_;
  RecordingDelegate delegate_;
  CefRefPtr<RouterClient> client_;
  int render_ = 0;
  int workbench_ = 0;
};

}  // namespace workbench_test
