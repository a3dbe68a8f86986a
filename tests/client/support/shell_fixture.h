// A started application context in a temporary home, fakes of the services
// that the application drives, and the capture of ERROR records.
#pragma once

#include <glog/logging.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "base/DispatcherIds.h"
#include "app/HostWindow.h"
#include "app/MainContext.h"
#include "browser/BrowserManager.h"
#include "browser/IClientHandlerOperationInterface.h"
#include "dlls/testing/pointer_watch_driver.h"
#include "dlls/testing/prscrn_driver.h"
#include "duilib/testing/driver.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/desktop_driver.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/gdi_driver.h"
#include "win32/testing/menu_driver.h"
#include "win32/testing/message_box_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/notify_icon_driver.h"
#include "win32/testing/shell_driver.h"
#include "win32/testing/temp_dir.h"
#include "windows/DuiLib.h"
#include "windows/MainFrame.h"

namespace shell_test {

using DuiLib::CControlUI;
using DuiLib::CGifAnimUI;
using DuiLib::COptionUI;

// Records the events sent to the workbench page.
class RecordingWorkbench : public IClientHandlerOperationInterface {
 public:
  // Each call is stored as its name followed by its arguments, separated by single spaces, so a
  // test compares whole lists; SendSetMute(true) is stored as "SendSetMute 1".
  void SendLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) override {
    calls.push_back("SendLogined " + uin.ToString() + " " + nick.ToString() + " " + faceUrl.ToString());
  }
  void SendChangeDialog(int dialogId) override { calls.push_back("SendChangeDialog " + std::to_string(dialogId)); }
  void SendBaseInfo() override { calls.push_back("SendBaseInfo"); }
  void SendRobotReply(int dialogId, const CefString& reply) override {
    calls.push_back("SendRobotReply " + std::to_string(dialogId) + " " + reply.ToString());
  }
  void SendLoginOut(const CefString& uin) override { calls.push_back("SendLoginOut " + uin.ToString()); }
  void SendUpdateWechats(const CefString& json) override { calls.push_back("SendUpdateWechats " + json.ToString()); }
  void SendUpdateReplyList(const CefString& json) override {
    calls.push_back("SendUpdateReplyList " + json.ToString());
  }
  void SendSetMute(bool mute) override { calls.push_back(std::string("SendSetMute ") + (mute ? "1" : "0")); }
  void SendClickBalloonTip(int groupId) override { calls.push_back("SendClickBalloonTip " + std::to_string(groupId)); }
  void SendClickIncomingCallTip(int action) override {
    calls.push_back("SendClickIncomingCallTip " + std::to_string(action));
  }
  void SendSwitchToServer() override { calls.push_back("SendSwitchToServer"); }

  std::vector<std::string> calls;
};

// Records what the application asks of the browser manager.
class FakeBrowserManager : public CBrowserManager {
 public:
  using CBrowserManager::CBrowserManager;
  // Forwards to the real CloseAll only while all_closed is true; when it is false, the call is
  // recorded and nothing closes, which matches what IsAllClosed then reports.
  void CloseAll() override {
    calls.push_back("CloseAll");
    if (all_closed) CBrowserManager::CloseAll();
  }
  bool IsAllClosed() const override { return all_closed; }
  void Resize(int width, int height) override {
    calls.push_back("Resize " + std::to_string(width) + "x" + std::to_string(height));
  }
  void FocusCurrentBrowser() override { calls.push_back("FocusCurrentBrowser"); }
  // Always answers false; because this const method records the call, calls has to be mutable.
  bool IsWechatCarrierVisible() const override {
    calls.push_back("IsWechatCarrierVisible");
    return false;
  }
  void ShowWechatWindows(bool show) override { calls.push_back(show ? "ShowWechatWindows 1" : "ShowWechatWindows 0"); }
  void ReloadAll() override { calls.push_back("ReloadAll"); }
  void JumpToContact(const CefString& uin, const CefString& nick, const CefString& remark) override {
    calls.push_back("JumpToContact " + uin.ToString() + " " + nick.ToString() + " " + remark.ToString());
  }
  // Records only the message id and does not pass it on, so the manager's own handling of
  // dispatcher messages and timers is skipped.
  void OnMessage(UINT id, WPARAM, LPARAM) override { messages.push_back(id); }

  // Null unless the test sets workbench, for example to a RecordingWorkbench.
  IClientHandlerOperationInterface* GetWorkbench() const override { return workbench; }
  // Records the call, then runs the real NotifyWechatList, so its effects still happen.
  void NotifyWechatList(const CefString& json) override {
    calls.push_back("NotifyWechatList " + json.ToString());
    CBrowserManager::NotifyWechatList(json);
  }

  mutable std::vector<std::string> calls;
  std::vector<UINT> messages;  // dispatcher messages and timers that reached this manager
  bool all_closed = true;  // false: browser windows are still open
  IClientHandlerOperationInterface* workbench = nullptr;  // not owned
};

class FakeNotifications : public CNotificationList {
 public:
  // The base list is built with both pointers null.
  FakeNotifications() : CNotificationList(nullptr, nullptr) {}
  void Show(const CefString&, const CefString&, const CefString&, CefRefPtr<CefValue>,
            INotificationHandler* handler) override {
    ++shown;
    last_handler = handler;
    // A shown notification leaves the list pending; SetPending lets a test set or clear that state
    // without a Show call.
    m_pending = 1;
  }
  void SetPending(bool pending) { m_pending = pending ? 1 : 0; }

  int shown = 0;
  INotificationHandler* last_handler = nullptr;
};

class ShellTest : public ::testing::Test {
 protected:
  // Points the XDG data, config and runtime variables into the temporary folder. dir is declared
  // before these scopes, so it exists when they are built. Only the runtime folder is created
  // here.
  ShellTest()
      : data_home_("XDG_DATA_HOME", dir.Path("data").c_str()),
        config_home_("XDG_CONFIG_HOME", dir.Path("config").c_str()),
        runtime_dir_("XDG_RUNTIME_DIR", dir.MakeDir("runtime").c_str()) {}

  // Gives DuiLib the test module as its instance before any window is made; TearDown sets it back
  // to null last.
  void SetUp() override { DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr)); }

  void TearDown() override {
    // The context is deleted before the drivers are reset, so its teardown still runs against the
    // fake DuiLib, windowing and tray state.
    CMainContext::DeleteInstance();
    DuiLib::testing::ResetDuiLib();
    pointer_watch::testing::ResetPointerWatch();
    prscrn::testing::ResetPrScrn();
    win32::testing::ClearShellExecuteLog();
    win32::testing::ResetDesktop();
    win32::testing::ResetGdi();
    win32::testing::ResetMenus();
    win32::testing::ResetMessageBoxes();
    win32::testing::ResetNotifyArea();
    win32::testing::ResetWindowing();
    DuiLib::CPaintManagerUI::SetInstance(nullptr);
  }

  // The context as the entry code makes it.
  CMainContext* Start() {
    CMainContext* context = CMainContext::GetInstance();
    context->Init(GetModuleHandleW(nullptr));
    return context;
  }

  // The browser host child window inside the started context's main frame,
  // as the entry code makes it; true when it exists.
  static bool CreateHostChild() {
    // The window title global is set before the class is registered and the window created; the
    // parent passed is FrameWindow(), which is null when no frame exists.
    wcscpy(g_szHostWindowTitle, L"Client");
    RegisterHostWindowClass(GetModuleHandleW(nullptr));
    return CreateHostChildWindow(GetModuleHandleW(nullptr), FrameWindow()) == 1;
  }

  FakeBrowserManager* UseFakeBrowserManager(CMainContext* context) {
    // The current manager is deleted, and the fake, built on the same dispatcher, takes its place
    // in the context, which holds it from then on.
    delete context->m_pBrowserManager;
    auto* fake = new FakeBrowserManager(context->m_pDispatcher);
    context->m_pBrowserManager = fake;
    return fake;
  }

  // Replaces the context's notification list.
  static FakeNotifications* UseFakeNotifications(CMainContext* context) {
    // Same swap for the notification list: the old one is deleted and the context keeps the fake.
    delete context->m_pNotificationList;
    auto* fake = new FakeNotifications;
    context->m_pNotificationList = fake;
    return fake;
  }

  static CMainFrame* Frame() {
    CMainFrameController* controller = CMainContext::GetInstance()->m_pMainFrameController;
    // Null while the context has no main frame controller.
    return controller ? controller->GetMainFrame() : nullptr;
  }
  static HWND FrameWindow() { return Frame() ? Frame()->GetHWND() : nullptr; }
  static HWND DispatcherWindow() {
    CMessageDispatcher* dispatcher = CMainContext::GetInstance()->m_pDispatcher;
    return dispatcher ? dispatcher->GetHWND() : nullptr;
  }
  // The tray icon's state, none while there is no icon.
  static std::optional<win32::testing::NotifyIcon> TrayIcon() {
    // Keyed by the dispatcher window and kTrayIconId.
    return win32::testing::FindNotifyIcon(DispatcherWindow(), kTrayIconId);
  }
  // NIM_MODIFY calls on the tray icon that changed its picture, in order.
  static std::vector<HICON> TrayIconChanges() {
    std::vector<HICON> icons;
    // For example, ADD A ok, MODIFY A ok, MODIFY B ok, MODIFY C failed, MODIFY B ok gives [B]. The
    // ADD only sets last and the repeated A is skipped. The failed C changes neither the list nor
    // last, and the second B matches last.
    HICON last = nullptr;
    for (const auto& call : win32::testing::NotifyIconCalls(DispatcherWindow(), kTrayIconId)) {
      if (call.message == NIM_MODIFY && call.ok && call.after.icon != last) icons.push_back(call.after.icon);
      if (call.ok) last = call.after.icon;
    }
    return icons;
  }
  // LoadIconW returns the same shared handle each time a resource is loaded, so the result
  // compares equal to the handles in the tray calls.
  static HICON ProgramIcon(UINT id) { return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id)); }

  // zel.ini of the data folder.
  std::string IniPath() const { return dir.Path("data/Kestrel/ZEL/zel.ini"); }
  void WriteIni(const std::string& text) const { dir.WriteFile("data/Kestrel/ZEL/zel.ini", text); }
  std::wstring IniValue(const wchar_t* section, const wchar_t* key) const {
    // Values longer than 63 characters come back cut short, and a missing key or file gives
    // "(none)".
    wchar_t value[64] = {};
    const std::string narrow = IniPath();
    // Each byte becomes one wide character, which keeps an ASCII path unchanged.
    const std::wstring path(narrow.begin(), narrow.end());
    GetPrivateProfileStringW(section, key, L"(none)", value, 64, path.c_str());
    return value;
  }

  // Owns the temporary home that the environment scopes and the ini helpers point into.
  win32::testing::TempDir dir;
  win32::testing::ManualClockScope clock;

  // ERROR records as "file: message", in order.
  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    // Keeps the order in which log_ recorded them.
    for (const test_support::LogRecord& r : log_.Find(google::GLOG_ERROR, ""))
      texts.push_back(r.file + ": " + r.message);
    return texts;
  }

 private:
  win32::testing::EnvScope data_home_;
  win32::testing::EnvScope config_home_;
  win32::testing::EnvScope runtime_dir_;  // named mutexes of this test only
  // Collects the program's log records for Errors.
  test_support::LogCapture log_;
};

}  // namespace shell_test
