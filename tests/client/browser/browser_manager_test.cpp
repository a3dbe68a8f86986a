#include "browser/BrowserManager.h"

#include <gtest/gtest.h>

#include <string>

#include "app/HostWindow.h"
#include "win32/testing/message_driver.h"

namespace {

class BrowserManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ManagerTestHost";
    RegisterClassExW(&wc);
    host_ = CreateWindowExW(0, L"ManagerTestHost", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 700, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override { win32::testing::ResetWindowing(); }

  HWND host_ = nullptr;
  CBrowserManager manager_{nullptr};
};

TEST_F(BrowserManagerTest, TheCarrierIsAHiddenChildOfTheHostMadeOnce) {
  ASSERT_EQ(manager_.CreateCarrierWindow(host_), 1);
  const HWND carrier = manager_.GetWechatCarrier();
  ASSERT_TRUE(IsWindow(carrier));
  wchar_t name[128] = {};
  GetClassNameW(carrier, name, 128);
  EXPECT_EQ(std::wstring(name), L"KSWechatBrowser{5BE2E011-08A2-4F32-B950-70D7210AA61C}");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(carrier, GWL_STYLE)), 0x40000008u);
  EXPECT_EQ(GetParent(carrier), host_);
  EXPECT_EQ(GetWindowLongPtrW(carrier, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&manager_));
  RECT rect;
  GetWindowRect(carrier, &rect);
  EXPECT_EQ(rect.right - rect.left, 0);
  EXPECT_EQ(rect.bottom - rect.top, 0);
  EXPECT_FALSE(manager_.IsWechatCarrierVisible());

  EXPECT_EQ(manager_.CreateCarrierWindow(host_), 1);
  EXPECT_EQ(manager_.GetWechatCarrier(), carrier);
  ShowWindow(carrier, SW_SHOW);
  EXPECT_TRUE(manager_.IsWechatCarrierVisible());

  // A second manager (a later test's) registers the class again after a reset.
  win32::testing::ResetWindowing();
  SetUp();
  CBrowserManager other(nullptr);
  EXPECT_EQ(other.CreateCarrierWindow(host_), 1);
}

TEST_F(BrowserManagerTest, WithoutAParentThereIsNoCarrierAndNoWorkbench) {
  EXPECT_EQ(manager_.CreateCarrierWindow(reinterpret_cast<HWND>(0x5eed)), 0);
  EXPECT_EQ(manager_.GetWechatCarrier(), nullptr);
  EXPECT_FALSE(manager_.IsWechatCarrierVisible());
  ASSERT_EQ(g_hHostWindow, nullptr);  // no browser host child window
  EXPECT_EQ(manager_.CreateWorkbench(), 0);
  EXPECT_EQ(manager_.GetWechatCarrier(), nullptr);
}

TEST_F(BrowserManagerTest, TheWorkbenchGoesIntoTheBrowserHostChildWindow) {
  g_hHostWindow = host_;
  EXPECT_EQ(manager_.CreateWorkbench(), 1);
  g_hHostWindow = nullptr;
  EXPECT_EQ(GetParent(manager_.GetWechatCarrier()), host_);
}

}  // namespace
