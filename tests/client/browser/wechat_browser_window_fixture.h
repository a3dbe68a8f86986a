// WeChat windows in the carrier on the CEF stand-in, made by a browser manager
// with a workbench that records its page events; the page's queries and the
// events sent to it are reached through the CEF driver.
#pragma once

#include <string>
#include <vector>

#include "LogCapture.h"
#include "browser_manager_fixture.h"
#include "include/cef_parser.h"
#include "renderer/client_app_renderer.h"
#include "support/fake_http_client.h"

namespace wechat_window_test {

using browser_manager_test::Log;

// A real WeChat window whose account state a test can set.
class PageWechat : public CWechatBrowserWindow {
 public:
  PageWechat(CBrowserWindow::ManagerDelegate* manager, IAsyncHttpClient* http)
      : CWechatBrowserWindow(CMainContext::GetInstance(), manager, http) {}
  HWND CreateHostWindow(HWND parent, LPCWSTR name, int x, int y, int w, int h, HINSTANCE instance) override {
    if (fail_host) return nullptr;
    return CWechatBrowserWindow::CreateHostWindow(parent, name, x, y, w, h, instance);
  }
  void SetCurrentChat(const std::string& nick, const std::string& remark, int dialog_id,
                      const std::string& user_name) {
    m_account->m_currentContact.NickName = nick;
    m_account->m_currentContact.RemarkName = remark;
    m_account->m_currentContact.dialogId = dialog_id;
    m_account->m_currentContact.UserName = user_name;
  }
  void AddContact(const std::string& nick, const std::string& remark, int dialog_id) {
    m_account->m_contacts.emplace_back(nick, remark, CefString());
    m_account->m_contacts.back().dialogId = dialog_id;
  }
  size_t ContactCount() const { return m_account->m_contacts.size(); }
  void RobotSendMsg(const CefString& user_name, const CefString& text) override {
    typings.push_back({GetUin().ToString(), text.ToString()});
    CWechatBrowserWindow::RobotSendMsg(user_name, text);
  }

  // A text typed into the page, with the uin the page was logged in as then.
  struct Typing {
    std::string uin;
    std::string text;
  };
  std::vector<Typing> typings;
  bool fail_host = false;
};

class WindowManager : public browser_manager_test::TestManager {
 public:
  WindowManager(CMessageDispatcher* dispatcher, Log* log, IAsyncHttpClient* http)
      : TestManager(dispatcher, log), http_(http) {}
  bool fail_next_host = false;

 protected:
  CWechatBrowserWindow* NewWechatWindow() override {
    auto* window = new PageWechat(this, http_);
    window->fail_host = fail_next_host;
    fail_next_host = false;
    return window;
  }

 private:
  IAsyncHttpClient* http_;
};

class WechatWindowTest : public browser_manager_test::BrowserManagerTest {
 protected:
  void SetUp() override {
    BrowserManagerTest::SetUp();
    CMainContext* context = CMainContext::GetInstance();
    // The old manager goes first, with its timers, so that the new one gets them.
    context->m_pBrowserManager = nullptr;
    manager_.reset();
    manager_ = std::make_unique<WindowManager>(context->m_pDispatcher, &log_, &http_);
    context->m_pBrowserManager = manager_.get();
    StartWorkbench();
  }
  WindowManager* manager() { return static_cast<WindowManager*>(manager_.get()); }

  // A new WeChat window (the active one after AddWechat) with its browser, in a render process of the
  // program's own render application: a new one, or render_process when given.
  PageWechat* Open(bool active = false, int render_process = 0) {
    if (!render_process) render_process = cef::testing::StartRenderProcess(new common::ClientAppRenderer());
    cef::testing::UseRenderProcess(render_process);
    if (active) manager_->AddWechat();
    auto* window = static_cast<PageWechat*>(active ? manager_->GetActiveWechat() : manager_->CreateWechatWindow());
    cef::testing::PumpUntilIdle();
    if (window->GetBrowser()) {
      cef::testing::CreateContext(Id(window));
      cef::testing::PumpUntilIdle();
    }
    return window;
  }
  static int Id(CBrowserWindow* window) { return window->GetBrowser()->GetIdentifier(); }
  // The page's query; its answers once everything ran.
  std::vector<std::string> Query(CBrowserWindow* window, const std::string& request) {
    cef::testing::PageQuery query = cef::testing::QueryFromPage(Id(window), request, true);
    cef::testing::PumpUntilIdle();
    return *query.answers;
  }
  void Login(CBrowserWindow* window, const std::string& uin, const std::string& nick) {
    Query(window, R"({"type":"Wxlogin","values":{"uin":")" + uin + R"(","nick":")" + nick +
                      R"(","headImg":"/cgi-bin/mmwebwx-bin/webwxgeticon"}})");
  }
  bool IsOpen(CBrowserWindow* window) const {
    for (CWechatBrowserWindow* open : manager_->GetWechatWindows())
      if (open == window) return true;
    return false;
  }
  // Marks the events sent so far as seen.
  void MarkEvents() { events_mark_ = cef::testing::Deliveries().size(); }
  // "name argument" of every "wechat:on:" event to a page since the mark;
  // a JSON argument written back compactly, "-" without argument.
  Log Events(int browser_id = 0) const {
    Log events;
    const auto deliveries = cef::testing::Deliveries();
    for (size_t i = events_mark_; i < deliveries.size(); ++i) {
      const auto& d = deliveries[i];
      if (d.target != PID_RENDERER || d.name.compare(0, 10, "wechat:on:") != 0) continue;
      if (browser_id && d.browser_id != browser_id) continue;
      events.push_back(d.name.substr(10) + " " + FirstArgument(d.arguments_json));
    }
    return events;
  }
  static std::string FirstArgument(const std::string& arguments_json) {
    CefRefPtr<CefValue> list = CefParseJSON(arguments_json, JSON_PARSER_RFC);
    if (!list || list->GetType() != VTYPE_LIST || list->GetList()->GetSize() == 0) return "-";
    CefRefPtr<CefValue> first = list->GetList()->GetValue(0);
    if (first->GetType() != VTYPE_STRING) return "?";
    const std::string text = first->GetString().ToString();
    CefRefPtr<CefValue> parsed = CefParseJSON(text, JSON_PARSER_RFC);
    if (!parsed || parsed->GetType() != VTYPE_DICTIONARY) return text;
    return CefWriteJSON(parsed, JSON_WRITER_DEFAULT).ToString();
  }

  client_test::FakeHttpClient http_;
  test_support::LogCapture logs_;
  size_t events_mark_ = 0;
};

}  // namespace wechat_window_test
