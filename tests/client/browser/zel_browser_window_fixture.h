// The workbench window under test: a main frame with the browser host child
// window in it, a render process running the real application object (the
// workbench page's bridge included), and recording fakes of the application
// and the browser manager that write every call into one log.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "../renderer/bridge_fixture.h"
#include "app/HostWindow.h"
#include "browser/zel_browser_window.h"
#include "browser_window_fixture.h"
#include "renderer/client_app_renderer.h"
#include "services/ServiceUrls.h"

namespace zel_window_test {

using Log = std::vector<std::string>;

// Call arguments as text: strings quoted, a browser as "workbench" or "other".
class CallText {
 public:
  // Both recorders in a fixture share one log, so the log shows application and manager calls
  // interleaved in the order they happened.
  explicit CallText(Log* log) : log_(log) {}
  // Stays 0 until OpenWorkbench copies in the identifier of the window's browser; Browser()
  // compares against it.
  int workbench = 0;  // id of the browser written as "workbench"

 protected:
  // Joins the arguments with ", " inside parentheses. For example, Add("SetWechatMargins", {"10",
  // "-20"}) logs "SetWechatMargins(10, -20)", and an empty list logs "Name()".
  void Add(const std::string& name, const std::vector<std::string>& arguments) {
    std::string text = name + "(";
    for (size_t i = 0; i < arguments.size(); ++i) text += (i ? ", " : "") + arguments[i];
    log_->push_back(text + ")");
  }
  // A null browser is written as "none". Any other browser is written by identifier, so a second
  // browser in the same render process shows as "other".
  std::string Browser(CefRefPtr<CefBrowser> browser) const {
    if (!browser) return "none";
    return browser->GetIdentifier() == workbench ? "workbench" : "other";
  }
  static std::string N(int value) { return std::to_string(value); }
  static std::string B(bool value) { return value ? "true" : "false"; }
  // Wraps the text in double quotes without escaping, so a quote inside the text appears as is.
  // For example, wx_1"<&> logs as "wx_1"<&>".
  static std::string Q(const CefString& text) { return "\"" + text.ToString() + "\""; }

 private:
  Log* log_;
};

// Application delegate fake: each override logs its name and arguments through CallText.
class RecordingApplication : public CBrowserWindow::Delegate, public CallText {
 public:
  using CallText::CallText;
  void OnChangeDialog(int dialogId) override { Add("OnChangeDialog", {N(dialogId)}); }
  void OnWechatLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) override {
    Add("OnWechatLogined", {Q(uin), Q(nick), Q(faceUrl)});
  }
  void OnRobotReply(int dialogId, const CefString& reply) override { Add("OnRobotReply", {N(dialogId), Q(reply)}); }
  void OnUpdateReplyList(const CefString& json) override { Add("OnUpdateReplyList", {Q(json)}); }
  void RequestBaseInfo() override { Add("RequestBaseInfo", {}); }
  void NotifyMute(bool mute) override { Add("NotifyMute", {B(mute)}); }
  void NotifyBalloonTipClick(int groupId) override { Add("NotifyBalloonTipClick", {N(groupId)}); }
  void NotifyIncomingCallTipClick(int action) override { Add("NotifyIncomingCallTipClick", {N(action)}); }
  void NotifySwitchToServer() override { Add("NotifySwitchToServer", {}); }
  void SetTrayTip(const std::string& text) override { Add("SetTrayTip", {Q(text)}); }
  void SetLoginInfo(CefRefPtr<CefBrowser> browser, int uid, int unitId, const CefString& ticket) override {
    Add("SetLoginInfo", {Browser(browser), N(uid), N(unitId), Q(ticket)});
  }
  void FlashMainWindow() override { Add("FlashMainWindow", {}); }
  void StartTrayFlash() override { Add("StartTrayFlash", {}); }
  void ShowNotification(const CefString& title, const CefString& content, const CefString& avatar,
                        CefRefPtr<CefValue> data) override {
    // The click data is written as "none" when absent, "int N" for an integer, and "type T" with
    // the numeric value type otherwise. For example, ShowToolTip with 42 logs int 42.
    std::string click = "none";
    if (data && data->GetType() == VTYPE_INT) click = "int " + N(data->GetInt());
    else if (data) click = "type " + N(data->GetType());
    Add("ShowNotification", {Q(title), Q(content), Q(avatar), click});
  }
  void ShowIncomingCall(const CefString& text) override { Add("ShowIncomingCall", {Q(text)}); }
  void CloseIncomingCalls() override { Add("CloseIncomingCalls", {}); }
  void SetReplyMode(int mode) override { Add("SetReplyMode", {N(mode)}); }
  void EnableNavigation(bool isLoading, bool canGoBack, bool canGoForward) override {
    Add("EnableNavigation", {B(isLoading), B(canGoBack), B(canGoForward)});
  }
};

// Browser-manager delegate fake: it logs like RecordingApplication and can also say which renderer
// events preceded a workbench load.
class RecordingManager : public CBrowserWindow::ManagerDelegate, public CallText {
 public:
  using CallText::CallText;
  void OnBrowserWindowClosed(CBrowserWindow* window) override { Add("OnBrowserWindowClosed", {Window(window)}); }
  void OnBrowserWindowFocused(CBrowserWindow* window) override { Add("OnBrowserWindowFocused", {Window(window)}); }
  void InsertTextToActiveWechat(int dialogId, const CefString& text, bool isRobot) override {
    Add("InsertTextToActiveWechat", {N(dialogId), Q(text), B(isRobot)});
  }
  void ShowWechatWindows(bool show) override { Add("ShowWechatWindows", {B(show)}); }
  void CloseAllWechatWindows() override { Add("CloseAllWechatWindows", {}); }
  void ReloadAll() override { Add("ReloadAll", {}); }
  // With the events sent to pages since events_mark.
  void OnWorkbenchLoaded(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) override {
    std::string sent;
    size_t index = 0;
    // Only deliveries to renderers advance index, so events_mark is a position in the
    // renderer-only list, the same list whose size Check stores.
    for (const auto& delivery : cef::testing::Deliveries())
      if (delivery.target == PID_RENDERER && index++ >= events_mark) sent += (sent.empty() ? "" : " ") + delivery.name;
    // Splits main-frame loads from subframe loads, and adds the renderer events sent since the
    // mark, e.g. "after [client:on:baseInfo]".
    Add("OnWorkbenchLoaded", {Browser(browser), frame && frame->IsMain() ? "main frame" : "other frame", N(status),
                              "after [" + sent + "]"});
  }
  void ShowBigPicture(const CefString& url, const CefString& cookiePath) override {
    Add("ShowBigPicture", {Q(url), Q(cookiePath)});
  }
  void LogoutAllWechats(int mode) override { Add("LogoutAllWechats", {N(mode)}); }
  void AddWechat() override { Add("AddWechat", {}); }
  void SwitchWechat(const CefString& uin, const CefString& nick) override { Add("SwitchWechat", {Q(uin), Q(nick)}); }
  void CloseWechat(const CefString& uin, const CefString& nick) override { Add("CloseWechat", {Q(uin), Q(nick)}); }
  void SetWechatMargins(int left, int right) override { Add("SetWechatMargins", {N(left), N(right)}); }
  void JumpChatPosition(const CefString& msgId) override { Add("JumpChatPosition", {Q(msgId)}); }
  void SetChannelId(const CefString& uin, int channelId) override { Add("SetChannelId", {Q(uin), N(channelId)}); }
  void JumpToContact(const CefString& uin, const CefString& nick, const CefString& remark) override {
    Add("JumpToContact", {Q(uin), Q(nick), Q(remark)});
  }
  void OnWechatLoggedOut(CBrowserWindow*, const CefString& uin, const CefString& nick) override {
    Add("OnWechatLoggedOut", {Q(uin), Q(nick)});
  }
  void NotifyLoginOut(const CefString& uin) override { Add("NotifyLoginOut", {Q(uin)}); }
  void NotifyWechatList(const CefString& json) override { Add("NotifyWechatList", {Q(json)}); }

  // NewWorkbench points this at the newest window, so calls about that window read "this window".
  CBrowserWindow* window = nullptr;  // written as "this window"
  // Check sets this to EventsSent().size() before each case, so only that case's events appear in
  // the log line.
  size_t events_mark = 0;            // events sent to pages before the current step

 private:
  // A null window, or any window other than `window`, is written as "another window".
  std::string Window(CBrowserWindow* w) const { return w && w == window ? "this window" : "another window"; }
};

// Adds the Win32 scaffolding around the browser-window fixture: a visible top-level frame, the
// host child window inside it, and a render process running ClientAppRenderer.
class ZelWindowTest : public browser_window_test::BrowserWindowTest {
 public:
  static constexpr const wchar_t* kFrameCaption = L"ZEL main frame";

  void SetUp() override {
    // The base setup runs first, and the render process starts before any browser is created, so
    // OpenWorkbench can direct browsers to render_.
    BrowserWindowTest::SetUp();
    render_app_ = new common::ClientAppRenderer();
    render_ = cef::testing::StartRenderProcess(render_app_.get());
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // DefWindowProcW is enough here; the same class is reused for the sibling window in the
    // z-order test.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = g_hModuleInstance;
    wc.lpszClassName = L"ZelWindowTestFrame";
    RegisterClassExW(&wc);
    // The caption kFrameCaption is checked later to prove that page titles never reach the frame.
    frame_ = CreateWindowExW(0, wc.lpszClassName, kFrameCaption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 700,
                             nullptr, nullptr, g_hModuleInstance, nullptr);
    RegisterHostWindowClass(g_hModuleInstance);
    // Workbench windows are created inside g_hHostWindow, so the host child window must exist
    // before any OpenWorkbench call.
    ASSERT_EQ(1, CreateHostChildWindow(g_hModuleInstance, frame_));
  }
  void TearDown() override {
    // The workbench windows are destroyed before the base teardown, and g_hHostWindow is cleared
    // so later code cannot see this test's handle.
    zel_windows_.clear();
    g_hHostWindow = nullptr;
    BrowserWindowTest::TearDown();
  }

  static std::string WorkbenchUrl() { return GetServiceBaseUrl() + "workbench/#/chat"; }

  // A workbench window on the recording fakes, not created yet.
  CZELBrowserWindow* NewWorkbench(bool with_delegates = true) {
    // Passing with_delegates=false gives the window null delegates, which the forward and
    // manage-mode tests use to check that nothing is forwarded.
    zel_windows_.push_back(std::make_unique<CZELBrowserWindow>(with_delegates ? &app_ : nullptr,
                                                               with_delegates ? &zel_manager_ : nullptr));
    zel_manager_.window = zel_windows_.back().get();
    return zel_windows_.back().get();
  }
  // A workbench window inside the host child window, its browser in the
  // render process at the workbench page with a script context; pumped.
  CZELBrowserWindow* OpenWorkbench(bool with_delegates = true) {
    CZELBrowserWindow* window = NewWorkbench(with_delegates);
    // Selects the render process before Create, so the browser that Create makes runs under the
    // real application object.
    cef::testing::UseRenderProcess(render_);
    EXPECT_EQ(1, window->Create(g_hHostWindow, CefRect(), CefBrowserSettings(), WorkbenchUrl()));
    cef::testing::PumpUntilIdle();
    EXPECT_TRUE(window->GetBrowser());
    // When no browser appeared, the EXPECT above has already failed; returning here avoids
    // dereferencing the missing browser.
    if (!window->GetBrowser()) return window;
    // Both recorders learn the workbench identifier, so their logs can write "workbench".
    app_.workbench = zel_manager_.workbench = window->GetBrowser()->GetIdentifier();
    // The script context is created only once the browser exists, so the page can later call
    // registerKsFunc and cefQuery.
    cef::testing::CreateContext(app_.workbench);
    cef::testing::PumpUntilIdle();
    return window;
  }

  // Process messages sent to render processes, by name.
  static std::vector<std::string> EventsSent() {
    // Covers every delivery since the driver started; callers slice it by an earlier size to see
    // one step's events.
    std::vector<std::string> names;
    for (const auto& delivery : cef::testing::Deliveries())
      if (delivery.target == PID_RENDERER) names.push_back(delivery.name);
    return names;
  }

  static std::wstring Text(HWND window) {
    // Reads at most 127 characters plus the terminator, which is enough for the captions and
    // titles checked here.
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
  }

  // Declared before app_ and zel_manager_, so it is constructed first and their log pointers point
  // at a live vector.
  Log calls_;
  RecordingApplication app_{&calls_};
  RecordingManager zel_manager_{&calls_};
  CefRefPtr<common::ClientAppRenderer> render_app_;
  int render_ = 0;
  HWND frame_ = nullptr;
  std::vector<std::unique_ptr<CZELBrowserWindow>> zel_windows_;
};

}  // namespace zel_window_test
