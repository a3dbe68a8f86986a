// A skinned test window whose skin text, class and reactions each test sets,
// and a fixture that leaves DuiLib and the windowing state clean.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIlib.h"
#include "duilib/testing/driver.h"
#include "win32/testing/desktop_driver.h"
#include "win32/testing/message_driver.h"

namespace duilib_test {

using namespace DuiLib;

// One notification as Notify received it: its type, the sending control's name and its wParam,
// copied into strings so tests can compare them after the controls change.
struct Notification {
  std::wstring type;
  std::wstring sender;
  WPARAM wParam;
};

// The skin comes from skin_, read as a file or as text according to type_. The public vector and
// counters record what reached Notify, InitWindow and OnFinalMessage, and tests read and clear
// them between steps.
class SkinnedWindow : public WindowImplBase {
 public:
  explicit SkinnedWindow(std::wstring skin, UILIB_RESOURCETYPE type = UILIB_FILE)
      : skin_(std::move(skin)), type_(type) {}

  LPCTSTR GetWindowClassName() const override { return L"SkinnedWindowClass"; }
  CDuiString GetSkinFolder() override { return L""; }
  CDuiString GetSkinFile() override { return skin_.c_str(); }
  UILIB_RESOURCETYPE GetResourceType() const override { return type_; }

  // Only the class name "Custom" gets a plain CControlUI; every other class name gets null.
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    return std::wstring(pstrClass) == L"Custom" ? new CControlUI : nullptr;
  }
  void InitWindow() override { ++init_calls; }
  void Notify(TNotifyUI& msg) override {
    // The entry is stored before the base runs, so it is recorded even when the base's default
    // handling of the window buttons closes or resizes the window.
    notifications.push_back({msg.sType.GetData(), msg.pSender->GetName().GetData(), msg.wParam});
    WindowImplBase::Notify(msg);
  }
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    // With keep_open set, the window is only hidden and the base is never called, so the HWND
    // survives the close.
    if (keep_open) {
      ::ShowWindow(m_hWnd, SW_HIDE);
      return 0;
    }
    return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
  }
  void OnFinalMessage(HWND hWnd) override {
    // The count goes up before the base finishes the window, and tests expect it to reach exactly
    // 1.
    ++final_calls;
    WindowImplBase::OnFinalMessage(hWnd);
  }

  CPaintManagerUI& Manager() { return m_PaintManager; }
  CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }

  std::vector<Notification> notifications;
  int init_calls = 0;
  int final_calls = 0;
  bool keep_open = false;

 private:
  std::wstring skin_;
  UILIB_RESOURCETYPE type_;
};

// Destroys the window before its object, as an owner of a DuiLib window must.
struct WindowDeleter {
  void operator()(SkinnedWindow* window) const {
    // The handle may already be gone, for example after closebtn or SC_CLOSE, so DestroyWindow
    // runs only while it is still a window.
    if (::IsWindow(window->GetHWND())) ::DestroyWindow(window->GetHWND());
    delete window;
  }
};
using WindowPtr = std::unique_ptr<SkinnedWindow, WindowDeleter>;

class DuiLibTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // These resets run after every test, so what one test leaves in DuiLib, the desktop or the
    // windowing state does not reach the next.
    DuiLib::testing::ResetDuiLib();
    win32::testing::ResetDesktop();
    win32::testing::ResetWindowing();
  }

  // A visible top-level window of the given size with the skin.
  WindowPtr Open(const std::wstring& skin, int width = 400, int height = 300, HWND owner = nullptr) {
    WindowPtr window(new SkinnedWindow(skin));
    // The window is placed at 0,0 with the asked size and is shown at once through WS_VISIBLE.
    window->Create(owner, L"Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, width, height);
    return window;
  }
};

inline RECT Rect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }

}  // namespace duilib_test

// Lets EXPECT_EQ compare RECTs field by field; the printer below shows them as {l,t,r,b} when an
// expectation fails.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
