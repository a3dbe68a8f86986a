// A browser manager under test: CEF and the main dispatcher up, a browser
// host child window, and a manager that makes recording doubles of the
// workbench and the WeChat windows.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/HostWindow.h"
#include "app/MainContext.h"
#include "browser/BrowserManager.h"
#include "browser/IClientHandlerOperationInterface.h"
#include "browser/WechatBrowserWindow.h"
#include "browser/zel_browser_window.h"
#include "cef/testing/cef_driver.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/temp_dir.h"

namespace browser_manager_test {

using Log = std::vector<std::string>;

// The workbench: records the page events it is asked to send.
class RecordingWorkbench : public CZELBrowserWindow {
 public:
  RecordingWorkbench(CBrowserWindow::ManagerDelegate* manager, Log* log)
      : CZELBrowserWindow(CMainContext::GetInstance(), manager), log_(log) {}

  // The log entry is written before the base resize runs, so a 1200 by 700 call logs "workbench
  // Resize 1200x700" even if the base later changes the layout.
  void Resize(int width, int height) override {
    log_->push_back("workbench Resize " + std::to_string(width) + "x" + std::to_string(height));
    CZELBrowserWindow::Resize(width, height);
  }
  // None of these four sends calls the base class, so nothing reaches a page: the log is their
  // only effect.
  void SendLoginOut(const CefString& uin) override { log_->push_back("loginOut " + uin.ToString()); }
  void SendUpdateWechats(const CefString& json) override { log_->push_back("updateWechats " + json.ToString()); }
  void SendUpdateReplyList(const CefString& json) override { log_->push_back("updateReplyList " + json.ToString()); }
  void SendSetMute(bool mute) override { log_->push_back(std::string("setMute ") + (mute ? "1" : "0")); }

 private:
  Log* log_;
};

// A WeChat window with a scripted account; records what the manager asks.
class RecordingWechat : public CWechatBrowserWindow {
 public:
  RecordingWechat(CBrowserWindow::ManagerDelegate* manager, Log* log)
      : CWechatBrowserWindow(CMainContext::GetInstance(), manager), log_(log) {}

  // With fail_host set, host creation fails without the base ever running, so the window has no
  // host window.
  HWND CreateHostWindow(HWND parent, LPCWSTR name, int x, int y, int w, int h, HINSTANCE instance) override {
    if (fail_host) return nullptr;
    return CWechatBrowserWindow::CreateHostWindow(parent, name, x, y, w, h, instance);
  }
  // The click, the reply and the mention jump below are only recorded, never forwarded; the
  // channel id, mention expiry and reply list overrides record and then run the base.
  void ClickItemByName(const CefString& nick, const CefString& remark) override {
    Record("ClickItemByName " + nick.ToString() + " " + remark.ToString());
  }
  void SendReply(int dialog_id, const CefString& text, bool is_robot) override {
    Record("SendReply " + std::to_string(dialog_id) + " " + text.ToString() + (is_robot ? " robot" : ""));
  }
  void JumpToMention(const CefString& msg_id) override { Record("JumpToMention " + msg_id.ToString()); }
  void SetChannelId(int channel_id) override {
    Record("SetChannelId " + std::to_string(channel_id));
    CWechatBrowserWindow::SetChannelId(channel_id);
  }
  void ExpireMentions(bool send_list) override {
    Record(send_list ? "ExpireMentions, list sent" : "ExpireMentions");
    CWechatBrowserWindow::ExpireMentions(send_list);
  }
  void SendReplyList() override {
    // The size is read before the base runs, so the entry shows the reply list as the call found
    // it.
    Record("SendReplyList " + std::to_string(m_account->m_replyList.size()));
    CWechatBrowserWindow::SendReplyList();
  }

  // The account as the page reported it.
  void Login(const std::string& uin, const std::string& nick) {
    // Writes the account fields directly, without a login query from a page, so the manager sees
    // this uin and nick only through whatever reads the account later.
    m_account->m_uin = uin;
    m_account->m_nick = nick;
  }
  void SetCurrentContact(const std::string& nick, const std::string& remark, int dialog_id) {
    m_account->m_currentContact.NickName = nick;
    m_account->m_currentContact.RemarkName = remark;
    m_account->m_currentContact.dialogId = dialog_id;
  }
  void AddContact(const std::string& nick, const std::string& remark, int dialog_id) {
    // The contact is built with an empty third field, and its dialog id is set on the element just
    // added.
    m_account->m_contacts.emplace_back(nick, remark, CefString());
    m_account->m_contacts.back().dialogId = dialog_id;
  }
  size_t ContactCount() const { return m_account->m_contacts.size(); }
  void ClearContacts() { m_account->m_contacts.clear(); }
  void AddReply(const std::string& msg_id) {
    WechatMsg msg;
    msg.MsgId = msg_id;
    // CreateTime comes from the reply list size before the add: with two replies listed, the new
    // one gets 3.
    msg.CreateTime = static_cast<int32_t>(m_account->m_replyList.size()) + 1;
    m_account->AddToReplyList(msg);
    // The same message also goes into the mention list, which gives ExpireMentions something to
    // act on.
    m_account->m_mentions.push_back(msg);
  }
  size_t MentionCount() const { return m_account->m_mentions.size(); }
  int ChannelId() const { return m_account->m_channelId; }

  bool fail_host = false;

 private:
  // Each entry is prefixed with the window's current nick, for example "n1: SendReply 5 hi robot",
  // so the entries of several windows can be told apart in one log.
  void Record(const std::string& what) { log_->push_back(GetNick().ToString() + ": " + what); }
  Log* log_;
};

// Makes the doubles; the next WeChat window can be told to fail its host.
class TestManager : public CBrowserManager {
 public:
  TestManager(CMessageDispatcher* dispatcher, Log* log) : CBrowserManager(dispatcher), log_(log) {}

  // The cast holds because NewWorkbenchWindow below only makes RecordingWorkbench; a null
  // workbench stays null.
  RecordingWorkbench* workbench() const { return static_cast<RecordingWorkbench*>(GetWorkbenchWindow()); }
  std::vector<RecordingWechat*> wechats() const {
    std::vector<RecordingWechat*> list;
    // Every WeChat window of this manager comes from NewWechatWindow, so each one can be cast to
    // RecordingWechat.
    for (CWechatBrowserWindow* window : GetWechatWindows()) list.push_back(static_cast<RecordingWechat*>(window));
    return list;
  }
  // A new WeChat window logged in as that account.
  RecordingWechat* AddAccount(const std::string& uin, const std::string& nick) {
    // Creation goes through NewWechatWindow, so a pending fail_next_wechat_host applies to this
    // window.
    auto* window = static_cast<RecordingWechat*>(CreateWechatWindow());
    window->Login(uin, nick);
    return window;
  }
  void OnAllStatesSent() override {
    log_->push_back("all states sent");
    CBrowserManager::OnAllStatesSent();
  }

  bool fail_next_wechat_host = false;

 protected:
  CZELBrowserWindow* NewWorkbenchWindow() override { return new RecordingWorkbench(this, log_); }
  CWechatBrowserWindow* NewWechatWindow() override {
    auto* window = new RecordingWechat(this, log_);
    // The flag is consumed: only the next window fails its host, and later windows are made
    // normally.
    window->fail_host = fail_next_wechat_host;
    fail_next_wechat_host = false;
    return window;
  }

 private:
  Log* log_;
};

// The client of a page that opens popups: each goes to the manager as the
// client handler hands it over; after_popup runs before CEF makes it.
class PopupHandler : public client::ClientHandler {
 public:
  explicit PopupHandler(CBrowserManager* manager) : ClientHandler(nullptr, "https://opener.example/"), manager_(manager) {}
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, const CefString&,
                     CefLifeSpanHandler::WindowOpenDisposition, bool, const CefPopupFeatures& features,
                     CefWindowInfo& info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool*) override {
    // The manager may fill in the window info, client and settings; returning false lets CEF go on
    // and create the popup with them.
    manager_->CreatePopupFromCef(features, info, client, settings);
    if (after_popup) after_popup();
    return false;
  }
  std::function<void()> after_popup;

 private:
  CBrowserManager* manager_;
};

class BrowserManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cef_.initialized());
    g_hModuleInstance = GetModuleHandleW(nullptr);
    CMainContext* context = CMainContext::GetInstance();
    context->m_pDispatcher = new CMessageDispatcher;
    // The dispatcher must exist before the manager, which takes it in its constructor.
    ASSERT_EQ(1, context->m_pDispatcher->Create());
    g_hHostWindow = MakeHost();
    ASSERT_NE(g_hHostWindow, nullptr);
    RECT client;
    GetClientRect(g_hHostWindow, &client);
    // The tests' layout expectations depend on the host having this exact client size.
    ASSERT_EQ(client.right, 1200);
    ASSERT_EQ(client.bottom, 700);
    manager_ = std::make_unique<TestManager>(context->m_pDispatcher, &log_);
    context->m_pBrowserManager = manager_.get();  // the windows' page events go through it
  }
  void TearDown() override {
    // Teardown runs in dependency order: the manager goes first, then CEF, then the context
    // singleton, then the windowing state.
    CMainContext::GetInstance()->m_pBrowserManager = nullptr;
    manager_.reset();
    cef::testing::ResetCef();
    CMainContext::DeleteInstance();
    win32::testing::ResetWindowing();
    g_hHostWindow = nullptr;
    g_hModuleInstance = nullptr;
  }

  // A top-level window with a client area of 1200 x 700.
  static HWND MakeHost() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ManagerTestHost";
    // The return value is ignored, so a second registration in a later test changes nothing and
    // CreateWindowExW still finds the class.
    RegisterClassExW(&wc);
    return CreateWindowExW(0, L"ManagerTestHost", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 700, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  // Closes every window of the manager and replaces it by a new one.
  void RenewManager() {
    // Every WeChat window is logged out and the workbench is asked to close, and pumping lets
    // those closes finish before the manager is destroyed.
    manager_->LogoutAllWechats(0);
    if (manager_->GetWorkbenchWindow()) PostMessageW(manager_->GetWorkbenchWindow()->GetHostWindow(), WM_CLOSE, 0, 0);
    cef::testing::PumpUntilIdle();
    CMainContext* context = CMainContext::GetInstance();
    // The old manager goes first, with its timers, so that the new one gets them.
    context->m_pBrowserManager = nullptr;
    manager_.reset();
    manager_ = std::make_unique<TestManager>(context->m_pDispatcher, &log_);
    context->m_pBrowserManager = manager_.get();
    // Cleared so the next case sees only its own entries.
    log_.clear();
  }
  // The workbench with its browser, pumped.
  void StartWorkbench() {
    // CreateWorkbench reports success with 1; pumping lets the browser come up, and the log is
    // then cleared so startup entries are not counted.
    ASSERT_EQ(1, manager_->CreateWorkbench());
    cef::testing::PumpUntilIdle();
    log_.clear();
  }
  static RECT Rect(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return rect;
  }
  // Entries of the log that begin with prefix.
  Log Only(const std::string& prefix) const {
    Log found;
    for (const std::string& entry : log_)
      if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
    return found;
  }

  // Members are built in declaration order: the manual clock, then the temp dir, whose "data" path
  // XDG_DATA_HOME is pointed at, then CEF. They are destroyed in reverse, so the manager goes
  // before the log it writes to.
  win32::testing::ManualClockScope clock_;
  win32::testing::TempDir dir_;
  win32::testing::EnvScope data_home_{"XDG_DATA_HOME", dir_.Path("data").c_str()};
  cef::testing::ScopedCef cef_;
  Log log_;
  std::unique_ptr<TestManager> manager_;
};

}  // namespace browser_manager_test

// Declared in the global namespace, where RECT lives, so EXPECT_EQ on two rects finds it through
// argument-dependent lookup.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
