// Web-WeChat pages on the CEF stand-in for the tests of the WeChat handler:
// a recording WechatDelegate, the page script's contract fixtures and a
// browser of a WechatHandler in a render process of the real application.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "DeploymentSettings.h"
#include "LogCapture.h"
#include "app/MainContext.h"
#include "browser/WechatDelegate.h"
#include "browser/wechat_handler.h"
#include "cef/testing/cef_driver.h"
#include "include/cef_parser.h"
#include "renderer/client_app_renderer.h"
#include "support/contract_texts.h"

namespace wechat_test {

// Every call as one line; JSON texts kept apart.
class RecordingWechatDelegate : public WechatDelegate {
 public:
  void OnWechatLogin(CefRefPtr<CefBrowser> browser,
                     const CefString& uin,
                     const CefString& nick,
                     const CefString& head_img) override {
    calls.push_back("login " + std::to_string(browser ? browser->GetIdentifier() : 0) + " " + uin.ToString() + "|" +
                    nick.ToString() + "|" + head_img.ToString());
  }
  void OnWechatLogout(const CefString& uin) override { calls.push_back("logout " + uin.ToString()); }
  void OnSwitchContact(const CefString& json) override {
    calls.push_back("switch");
    texts.push_back(json);
  }
  void OnGotMessages(const CefString& json) override {
    calls.push_back("messages");
    texts.push_back(json);
  }
  void OnDownload(const CefString& url) override { calls.push_back("download " + url.ToString()); }
  void OpenPopup(const CefString& url) override { calls.push_back("popup " + url.ToString()); }
  void OnJumpError(bool contact_found, bool position_found) override {
    calls.push_back(std::string("jump error ") + (contact_found ? "1" : "0") + (position_found ? "1" : "0"));
  }
  void OnGroupMessageLog(const CefString& uin, int time, int user_num) override {
    calls.push_back("group log " + uin.ToString() + " " + std::to_string(time) + " " + std::to_string(user_num));
  }

  std::vector<std::string> calls;
  std::vector<CefString> texts;
};

using client_test::ContractTexts;

// Opens what the handler keeps to itself.
class InspectedWechatHandler : public wechat::WechatHandler {
 public:
  using WechatHandler::WechatHandler;
  CefRefPtr<CefMessageRouterBrowserSide> router() const { return m_messageRouter; }
  bool context_created() const { return m_contextCreated; }
  bool page_loaded() const { return m_pageLoaded; }
};

class WechatPageTest : public ::testing::Test {
 protected:
  void TearDown() override { CMainContext::DeleteInstance(); }

  // A render process of the program's render application.
  int StartProgramRenderProcess() {
    app_ = new common::ClientAppRenderer();
    return cef::testing::StartRenderProcess(app_.get());
  }

  // A browser of a new WechatHandler in `render` whose main frame shows
  // `url` with a script context; pumped.
  int OpenPage(int render, const std::string& url) {
    handler_ = new InspectedWechatHandler(&delegate_, nullptr, url);
    const int browser = cef::testing::CreateBrowser(render, url, handler_.get());
    cef::testing::CreateContext(browser);
    cef::testing::PumpUntilIdle();
    return browser;
  }

  // The page's query and its answers once everything ran.
  std::vector<std::string> Query(int browser, const std::string& request, int64 frame = 0) {
    cef::testing::PageQuery query = cef::testing::QueryFromPage(browser, request, persistent_, frame);
    cef::testing::PumpUntilIdle();
    return *query.answers;
  }

  static std::string Origin1() { return WECHAT_ORIGIN_1; }
  static std::string Origin2() { return WECHAT_ORIGIN_2; }

  cef::testing::ScopedCef cef_;
  test_support::LogCapture logs_;
  RecordingWechatDelegate delegate_;
  CefRefPtr<common::ClientAppRenderer> app_;
  CefRefPtr<InspectedWechatHandler> handler_;
  bool persistent_ = false;
};

}  // namespace wechat_test
