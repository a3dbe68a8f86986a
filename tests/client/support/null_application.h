// An application delegate of the browser windows that does nothing; fakes
// override what they record.
#pragma once

#include <string>

#include "browser/BrowserWindow.h"

namespace client_test {

// Every delegate override has an empty body and ignores its arguments, so a test fake derives from
// this and overrides only the calls it records.
class NullApplication : public CBrowserWindow::Delegate {
 public:
  // Virtual, so a fake deleted through a NullApplication pointer also runs its own destructor.
  virtual ~NullApplication() = default;
  void OnChangeDialog(int) override {}
  void OnWechatLogined(const CefString&, const CefString&, const CefString&) override {}
  void OnRobotReply(int, const CefString&) override {}
  void OnUpdateReplyList(const CefString&) override {}
  void RequestBaseInfo() override {}
  void NotifyMute(bool) override {}
  void NotifyBalloonTipClick(int) override {}
  void NotifyIncomingCallTipClick(int) override {}
  void NotifySwitchToServer() override {}
  void SetTrayTip(const std::string&) override {}
  // The browser pointer is taken by value and released when the call returns, so nothing here
  // keeps a browser.
  void SetLoginInfo(CefRefPtr<CefBrowser>, int, int, const CefString&) override {}
  void FlashMainWindow() override {}
  void StartTrayFlash() override {}
  void ShowNotification(const CefString&, const CefString&, const CefString&, CefRefPtr<CefValue>) override {}
  void ShowIncomingCall(const CefString&) override {}
  void CloseIncomingCalls() override {}
  void SetReplyMode(int) override {}
  void EnableNavigation(bool, bool, bool) override {}
};

}  // namespace client_test
