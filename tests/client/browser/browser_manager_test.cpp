// The browser manager's windows, layout, active and focused window, account
// list, popups and page events.
#include "browser/BrowserManager.h"

#include <gtest/gtest.h>

#include <string>

#include "DeploymentSettings.h"
#include "app/common/PathUtil.h"
#include "app/common/Utf8.h"
#include "browser_manager_fixture.h"
#include "win32/testing/message_driver.h"

namespace browser_manager_test {
namespace {

TEST_F(BrowserManagerTest, TheCarrierIsAHiddenChildOfTheHostMadeOnce) {
  const HWND host = g_hHostWindow;
  ASSERT_EQ(manager_->CreateCarrierWindow(host), 1);
  const HWND carrier = manager_->GetWechatCarrier();
  ASSERT_TRUE(IsWindow(carrier));
  wchar_t name[128] = {};
  GetClassNameW(carrier, name, 128);
  EXPECT_EQ(std::wstring(name), L"KSWechatBrowser{5BE2E011-08A2-4F32-B950-70D7210AA61C}");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(carrier, GWL_STYLE)), 0x40000008u);
  EXPECT_EQ(GetParent(carrier), host);
  EXPECT_EQ(GetWindowLongPtrW(carrier, GWL_USERDATA), reinterpret_cast<LONG_PTR>(manager_.get()));
  RECT rect;
  GetWindowRect(carrier, &rect);
  EXPECT_EQ(rect.right - rect.left, 0);
  EXPECT_EQ(rect.bottom - rect.top, 0);
  EXPECT_FALSE(manager_->IsWechatCarrierVisible());

  EXPECT_EQ(manager_->CreateCarrierWindow(host), 1);
  EXPECT_EQ(manager_->GetWechatCarrier(), carrier);
  ShowWindow(carrier, SW_SHOW);
  EXPECT_TRUE(manager_->IsWechatCarrierVisible());

  // A second manager (a later test's) registers the class again after a reset.
  win32::testing::ResetWindowing();
  const HWND other_host = MakeHost();
  CBrowserManager other(nullptr);
  EXPECT_EQ(other.CreateCarrierWindow(other_host), 1);
}

TEST_F(BrowserManagerTest, WithoutAParentThereIsNoCarrierAndNoWorkbench) {
  EXPECT_EQ(manager_->CreateCarrierWindow(reinterpret_cast<HWND>(0x5eed)), 0);
  EXPECT_EQ(manager_->GetWechatCarrier(), nullptr);
  EXPECT_FALSE(manager_->IsWechatCarrierVisible());
  g_hHostWindow = nullptr;  // no browser host child window
  EXPECT_EQ(manager_->CreateWorkbench(), 0);
  EXPECT_EQ(manager_->GetWechatCarrier(), nullptr);
  EXPECT_EQ(manager_->GetWorkbenchWindow(), nullptr);
}

TEST_F(BrowserManagerTest, TheWorkbenchFillsTheBrowserHostChildWindow) {
  StartWorkbench();
  EXPECT_EQ(GetParent(manager_->GetWechatCarrier()), g_hHostWindow);
  RecordingWorkbench* workbench = manager_->workbench();
  ASSERT_NE(workbench, nullptr);
  ASSERT_TRUE(workbench->GetBrowser());
  EXPECT_EQ(GetParent(workbench->GetHostWindow()), g_hHostWindow);
  EXPECT_EQ(Rect(workbench->GetHostWindow()), Rect(g_hHostWindow));
  EXPECT_EQ(manager_->GetWorkbench(), static_cast<IClientHandlerOperationInterface*>(workbench));
  // Made once.
  EXPECT_EQ(manager_->CreateWorkbench(), 1);
  EXPECT_EQ(manager_->GetWorkbenchWindow(), workbench);
}

// A WeChat window: hidden child of the carrier, its own cookie folder, the
// web-WeChat start page; Resize fills the carrier.
TEST_F(BrowserManagerTest, AWechatWindowLivesHiddenInTheCarrier) {
  StartWorkbench();
  CWechatBrowserWindow* first = manager_->CreateWechatWindow();
  CWechatBrowserWindow* second = manager_->CreateWechatWindow();
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(manager_->GetWechatWindows().size(), 2u);
  EXPECT_EQ(manager_->GetWechatWindows().front(), first);
  for (CWechatBrowserWindow* window : {first, second}) {
    const HWND host = window->GetHostWindow();
    ASSERT_TRUE(IsWindow(host));
    EXPECT_EQ(GetParent(host), manager_->GetWechatCarrier());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(host, GWL_STYLE)), 0x40000008u);
    wchar_t text[16] = {L'x'};
    GetWindowTextW(host, text, 16);
    EXPECT_EQ(std::wstring(text), L"");
    EXPECT_EQ(Rect(host).right - Rect(host).left, 0);
    ASSERT_TRUE(window->GetBrowser());
    EXPECT_EQ(window->GetBrowser()->GetMainFrame()->GetURL().ToString(), std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
    EXPECT_EQ(window->GetUin().ToString(), "");
    EXPECT_EQ(window->GetNick().ToString(), "");
  }
  const std::string cookies = dir_.Path("data/Kestrel/ZEL/cookie/");
  EXPECT_EQ(first->GetCookiePath().ToString().compare(0, cookies.size(), cookies), 0);
  EXPECT_NE(first->GetCookiePath(), second->GetCookiePath());
  first->Resize(300, 200);
  RECT client;
  GetClientRect(first->GetHostWindow(), &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  EXPECT_EQ(manager_->GetActiveWechat(), nullptr);
}

// Popups the program opens: top-level at 200, 200, 1000 x 800 with the
// cookie folder given; the picture viewer is one of them. Closed ones stay
// valid until the manager goes.
TEST_F(BrowserManagerTest, OpenPopupWindowAndShowBigPicture) {
  StartWorkbench();
  const std::string cookies = dir_.Path("data/Kestrel/ZEL/cookie/gen-cookies");
  manager_->OpenPopupWindow("https://page.example/a", cookies);
  manager_->ShowBigPicture("https://img.example/p.png?x=1", cookies + "-2");
  cef::testing::PumpUntilIdle();
  const std::vector<CBrowserWindow*> popups = manager_->GetPopups();
  ASSERT_EQ(popups.size(), 2u);
  const std::string viewer = WideToUtf8(JoinPath(GetModuleDirectory(), L"pic.html"));
  const std::string urls[] = {"https://page.example/a", viewer + "?img=https://img.example/p.png?x=1"};
  const std::string folders[] = {cookies, cookies + "-2"};
  for (size_t i = 0; i < 2; ++i) {
    CBrowserWindow* popup = popups[i];
    const HWND host = popup->GetHostWindow();
    ASSERT_TRUE(IsWindow(host));
    EXPECT_EQ(GetParent(host), nullptr);
    EXPECT_FALSE(GetWindowLongW(host, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(Rect(host), (RECT{200, 200, 1200, 1000}));
    EXPECT_EQ(popup->GetCookiePath().ToString(), folders[i]);
    ASSERT_TRUE(popup->GetBrowser());
    EXPECT_EQ(popup->GetBrowser()->GetMainFrame()->GetURL().ToString(), urls[i]);
  }
  // Popups keep their own size when the host is laid out.
  manager_->Resize(640, 480);
  EXPECT_EQ(Rect(popups[0]->GetHostWindow()), (RECT{200, 200, 1200, 1000}));

  PostMessageW(popups[0]->GetHostWindow(), WM_CLOSE, 0, 0);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(manager_->GetPopups(), (std::vector<CBrowserWindow*>{popups[1]}));
  EXPECT_EQ(manager_->GetClosedWindows(), (std::vector<CBrowserWindow*>{popups[0]}));
  EXPECT_EQ(popups[0]->GetCookiePath().ToString(), cookies);  // still a live object
  EXPECT_EQ(popups[0]->GetHostWindow(), nullptr);
}

// The client handler's popup path: the window is listed at once, gets its
// browser from CEF and closes like any popup; one closed before CEF made its
// browser closes when the browser arrives.
class PopupHandler : public client::ClientHandler {
 public:
  explicit PopupHandler(CBrowserManager* manager) : ClientHandler(nullptr, "https://opener.example/"), manager_(manager) {}
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, const CefString&,
                     WindowOpenDisposition, bool, const CefPopupFeatures& features, CefWindowInfo& info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool*) override {
    manager_->CreatePopupFromCef(features, info, client, settings);
    if (close_at_once) manager_->CloseAllWechatWindows();
    return false;
  }
  bool close_at_once = false;

 private:
  CBrowserManager* manager_;
};

TEST_F(BrowserManagerTest, PopupsThatCefCreates) {
  StartWorkbench();
  CefRefPtr<PopupHandler> opener = new PopupHandler(manager_.get());
  const int opener_id =
      cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://opener.example/", opener.get());
  CefPopupFeatures features;
  features.x = 30, features.xSet = 1, features.y = 40, features.ySet = 1;
  features.width = 300, features.widthSet = 1, features.height = 200, features.heightSet = 1;
  cef::testing::OpenPopup(opener_id, "https://popup.example/", features);
  cef::testing::PumpUntilIdle();
  std::vector<CBrowserWindow*> popups = manager_->GetPopups();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_TRUE(popups[0]->IsPopup());
  ASSERT_TRUE(popups[0]->GetBrowser());
  EXPECT_EQ(popups[0]->GetBrowser()->GetMainFrame()->GetURL().ToString(), "https://popup.example/");
  EXPECT_EQ(Rect(popups[0]->GetHostWindow()), (RECT{30, 40, 330, 240}));

  // "toPassport" right as the next popup is asked for: it closes once made.
  opener->close_at_once = true;
  cef::testing::OpenPopup(opener_id, "https://popup.example/2");
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(manager_->GetPopups().empty());
  EXPECT_EQ(manager_->GetClosedWindows().size(), 2u);
  EXPECT_EQ(cef::testing::OpenBrowsers().size(), 2u);  // the workbench and the opener
  cef::testing::DestroyBrowser(opener_id);
  cef::testing::PumpUntilIdle();
}

}  // namespace
}  // namespace browser_manager_test
