// A browser window under test: CEF and the main dispatcher up, a data folder
// in a temporary home, a manager that logs what it hears.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/HostWindow.h"
#include "app/MainContext.h"
#include "browser/BrowserWindow.h"
#include "cef/testing/cef_driver.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/temp_dir.h"

namespace browser_window_test {

using Log = std::vector<std::string>;

// Records only two of the manager calls, closing and focus, as plain strings in the fixture's log;
// every other delegate call is accepted and ignored. The close entry gets " (no browser)" when the
// window reports its close without a browser, which lets the close tests tell a window that never
// got one.
class RecordingManager : public CBrowserWindow::ManagerDelegate {
 public:
  // The log belongs to the fixture and must outlive this manager.
  explicit RecordingManager(Log* log) : log_(log) {}
  void OnBrowserWindowClosed(CBrowserWindow* window) override {
    log_->push_back(std::string("manager told") + (window->GetBrowser() ? "" : " (no browser)"));
  }
  void OnBrowserWindowFocused(CBrowserWindow*) override { log_->push_back("focused"); }
  void InsertTextToActiveWechat(int, const CefString&, bool) override {}
  void ShowWechatWindows(bool) override {}
  void CloseAllWechatWindows() override {}
  void ReloadAll() override {}
  void OnWorkbenchLoaded(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override {}
  void ShowBigPicture(const CefString&, const CefString&) override {}
  void LogoutAllWechats(int) override {}
  void AddWechat() override {}
  void SwitchWechat(const CefString&, const CefString&) override {}
  void CloseWechat(const CefString&, const CefString&) override {}
  void SetWechatMargins(int, int) override {}
  void JumpChatPosition(const CefString&) override {}
  void SetChannelId(const CefString&, int) override {}
  void JumpToContact(const CefString&, const CefString&, const CefString&) override {}
  void OnWechatLoggedOut(CBrowserWindow*, const CefString&, const CefString&) override {}
  void NotifyLoginOut(const CefString&) override {}
  void NotifyWechatList(const CefString&) override {}

 private:
  Log* log_;
};

// Forwards the page's downloads to the window, as the web-WeChat handler does.
class ForwardingHandler : public client::ClientHandler {
 public:
  using ClientHandler::ClientHandler;
  // Hands each download to m_delegate, which is the window itself when TestWindow creates this
  // handler with "this".
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDownloadItem> item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    m_delegate->OnBeforeDownload(browser, item, suggested_name, callback);
  }
};

// Opens the base's state and logs the browser's end.
class TestWindow : public CBrowserWindow {
 public:
  // Built on the main context singleton, so SetUp must have given the context its dispatcher
  // before any window is made.
  TestWindow(RecordingManager* manager, Log* log) : CBrowserWindow(CMainContext::GetInstance(), manager), log_(log) {}

  void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override {
    log_->push_back("closing");
    CBrowserWindow::OnBrowserClosing(browser);
  }
  void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override {
    // The host handle is read before the base call, so the " (host destroyed here)" suffix shows
    // whether the host was still set when the browser's end arrived; the normal sequences expect
    // no suffix.
    const HWND host = m_hWnd;
    CBrowserWindow::OnBrowserClosed(browser);
    log_->push_back(std::string("browser closed") + (host ? " (host destroyed here)" : ""));
  }
  // Test hooks on host creation: fail_host makes it fail, and child_host makes a zero-sized
  // visible child of the parent, ignoring the requested position and size.
  HWND CreateHostWindow(HWND parent, LPCWSTR name, int x, int y, int w, int h, HINSTANCE instance) override {
    if (fail_host) return nullptr;
    if (child_host) return CreateWindowExW(0, name, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                           nullptr, instance, nullptr);
    return CBrowserWindow::CreateHostWindow(parent, name, x, y, w, h, instance);
  }
  // no_handler leaves the window without a client handler; forward_downloads gives it a handler
  // that passes downloads back to this window.
  CefRefPtr<client::ClientHandler> CreateClientHandler(const CefString& url) override {
    if (no_handler) return nullptr;
    if (forward_downloads) return new ForwardingHandler(this, url.ToString());
    return CBrowserWindow::CreateClientHandler(url);
  }

  // These accessors expose the base's protected state so tests can check what creation and
  // WM_NCDESTROY leave behind.
  CefRefPtr<client::ClientHandler> handler() const { return m_handler; }
  Delegate* application() const { return m_pDelegate; }
  ManagerDelegate* manager() const { return m_pManagerDelegate; }
  RECT rect() const { return m_rect; }

  // The flags are read inside Create's overrides, so they must be set before Create.
  bool fail_host = false;
  bool child_host = false;
  bool no_handler = false;
  bool forward_downloads = false;

 private:
  Log* log_;
};

class BrowserWindowTest : public ::testing::Test {
 public:
  // cef_ is constructed before SetUp runs, so this only checks that CEF came up. g_hModuleInstance
  // is set to this module so the host class registers here, and the dispatcher's Create must
  // return 1 before the context takes it.
  void SetUp() override {
    ASSERT_TRUE(cef_.initialized());
    g_hModuleInstance = GetModuleHandleW(nullptr);
    dispatcher_ = new CMessageDispatcher();
    ASSERT_EQ(1, dispatcher_->Create());
    CMainContext::GetInstance()->m_pDispatcher = dispatcher_;
  }
  // Windows go first, while CEF and the context still exist. The context is deleted after CEF is
  // reset and takes the dispatcher with it. Windowing is reset last.
  void TearDown() override {
    windows_.clear();
    cef::testing::ResetCef();
    CMainContext::DeleteInstance();
    win32::testing::ResetWindowing();
    g_hModuleInstance = nullptr;
  }

  // The fixture owns every window, and the raw pointer stays valid until TearDown or until a test
  // resets the slot.
  TestWindow* NewWindow() {
    windows_.push_back(std::make_unique<TestWindow>(&manager_, &log_));
    return windows_.back().get();
  }
  // A window with its browser, pumped.
  TestWindow* Open(CefRect rect = CefRect(10, 20, 300, 200), const std::string& url = "https://a.example/") {
    // Create returns 1 when the host exists. The browser comes asynchronously, so pumping until
    // idle is what makes GetBrowser non-null afterwards.
    TestWindow* window = NewWindow();
    EXPECT_EQ(1, window->Create(nullptr, rect, CefBrowserSettings(), url));
    cef::testing::PumpUntilIdle();
    return window;
  }
  // Returns null for a window without a browser, such as one opened after FailNextBrowserCreation.
  static HWND BrowserHwnd(CBrowserWindow* window) {
    return window->GetBrowser() ? window->GetBrowser()->GetHost()->GetWindowHandle() : nullptr;
  }
  // Screen coordinates; a failed GetWindowRect leaves the zero rectangle.
  static RECT Rect(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return rect;
  }

  // Member order matters: data_home_ uses dir_'s path, and cef_ starts after the environment
  // points at it. log_ precedes manager_, which keeps a pointer to it. Destruction runs in reverse
  // after TearDown.
  win32::testing::TempDir dir_;
  win32::testing::EnvScope data_home_{"XDG_DATA_HOME", dir_.Path("data").c_str()};
  cef::testing::ScopedCef cef_;
  CMessageDispatcher* dispatcher_ = nullptr;  // owned by the context
  Log log_;
  RecordingManager manager_{&log_};
  std::vector<std::unique_ptr<TestWindow>> windows_;
};

}  // namespace browser_window_test

// Declared at global scope, where RECT lives, so EXPECT_EQ on two RECTs finds it; all four edges
// must match.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
