// The workbench page and its browser on the CEF stand-in: a render process
// running the real application object (the router's page half included), a
// workbench browser whose client is a real zel::ZELHandler and whose page
// calls "cefQuery", and a recording ZELDelegate.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingDelegate.h"
#include "app/MainContext.h"
#include "browser/zel_handler.h"
#include "cef/testing/cef_driver.h"
#include "renderer/client_app_renderer.h"
#include "services/ServiceUrls.h"

namespace workbench_test {

// Opens the router that the client handler keeps to itself.
class InspectedZELHandler : public zel::ZELHandler {
 public:
  using zel::ZELHandler::ZELHandler;
  CefRefPtr<CefMessageRouterBrowserSide> router() const { return m_messageRouter; }
};

class WorkbenchTest : public ::testing::Test {
 public:
  void SetUp() override {
    app_ = new common::ClientAppRenderer();
    render_ = cef::testing::StartRenderProcess(app_.get());
    NewHandler();
  }
  void TearDown() override { CMainContext::DeleteInstance(); }

  static std::string WorkbenchUrl() { return GetServiceBaseUrl() + "workbench/#/chat"; }

  // A new workbench client handler with its browser at the workbench page.
  void NewHandler() {
    handler_ = new InspectedZELHandler(&delegate_, nullptr, WorkbenchUrl());
    workbench_ = delegate_.workbench = OpenPage(WorkbenchUrl());
  }

  // A browser of the workbench's client handler at `url` with a script
  // context in its main frame.
  int OpenPage(const std::string& url) {
    const int browser = cef::testing::CreateBrowser(render_, url, handler_.get());
    cef::testing::CreateContext(browser);
    cef::testing::PumpUntilIdle();
    return browser;
  }

  // The frame's page calls cefQuery; pumped.
  cef::testing::PageQuery Query(const std::string& request, int browser = 0, int64 frame = 0) {
    cef::testing::PageQuery query = cef::testing::QueryFromPage(browser ? browser : workbench_, request, false, frame);
    cef::testing::PumpUntilIdle();
    return query;
  }

  // Open queries of the workbench browser.
  int Pending() { return handler_->router()->GetPendingCount(cef::testing::BrowserSide(workbench_), nullptr); }

  static constexpr const char* kCanceled = "failure -1 The query has been canceled";

  cef::testing::ScopedCef cef_;
  CefRefPtr<common::ClientAppRenderer> app_;
  RecordingDelegate delegate_;
  CefRefPtr<InspectedZELHandler> handler_;
  int render_ = 0;
  int workbench_ = 0;
};

}  // namespace workbench_test
