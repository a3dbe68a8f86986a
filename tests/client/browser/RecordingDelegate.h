// A ZELDelegate that writes down every call as text; no test framework, so
// that the fuzz targets use it too.
#pragma once

#include <string>
#include <vector>

#include "browser/ZELDelegate.h"

namespace workbench_test {

// Every call as text: strings quoted, the workbench browser as "workbench".
class RecordingDelegate : public ZELDelegate {
 public:
  void OnBaseInfo(CefRefPtr<CefBrowser> browser, int uid, int unit_id, const CefString& ticket) override {
    Add("OnBaseInfo", {Browser(browser), N(uid), N(unit_id), Q(ticket)});
  }
  void InsertInput(int dialogId, const CefString& text, bool isRobot) override {
    Add("InsertInput", {N(dialogId), Q(text), B(isRobot)});
  }
  void SwitchWXWindow(bool show) override { Add("SwitchWXWindow", {B(show)}); }
  void ToPassport() override { Add("ToPassport", {}); }
  void Refresh() override { Add("Refresh", {}); }
  void OnMainFrameLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) override {
    // A null frame is written as "sub-frame", the same as a frame that is not the main one.
    Add("OnMainFrameLoadEnd", {Browser(browser), frame && frame->IsMain() ? "main frame" : "sub-frame", N(status)});
  }
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack, bool canGoForward) override {
    Add("OnLoadingStateChange", {Browser(browser), B(isLoading), B(canGoBack), B(canGoForward)});
  }
  void ShowBigPic(const CefString& url) override { Add("ShowBigPic", {Q(url)}); }
  void ToManageMode(int mode) override { Add("ToManageMode", {N(mode)}); }
  void AddWechat() override { Add("AddWechat", {}); }
  void SwitchWechat(const CefString& uin, const CefString& nick) override { Add("SwitchWechat", {Q(uin), Q(nick)}); }
  void CloseWechat(const CefString& uin, const CefString& nick) override { Add("CloseWechat", {Q(uin), Q(nick)}); }
  void WindowStyleChange(int left, int right) override { Add("WindowStyleChange", {N(left), N(right)}); }
  void JumpChatPosition(const CefString& msgId) override { Add("JumpChatPosition", {Q(msgId)}); }
  void ChangePattern(int pattern) override { Add("ChangePattern", {N(pattern)}); }
  void GetChannelId(const CefString& uin, int channelId) override { Add("GetChannelId", {Q(uin), N(channelId)}); }
  void JumpWxItem(const CefString& uin, const CefString& NickName, const CefString& RemarkName) override {
    Add("JumpWxItem", {Q(uin), Q(NickName), Q(RemarkName)});
  }
  void FlashCaption() override { Add("FlashCaption", {}); }
  void FlashTray() override { Add("FlashTray", {}); }
  void ShowToolTip(const CefString& caption, const CefString& content, int groupId) override {
    Add("ShowToolTip", {Q(caption), Q(content), N(groupId)});
  }
  void ShowIncomingCallTip(const CefString& text) override { Add("ShowIncomingCallTip", {Q(text)}); }
  void CloseIncomingCallTip() override { Add("CloseIncomingCallTip", {}); }

  // One entry per call, in call order. InsertInput(3, "hi", true) becomes InsertInput(3, "hi",
  // true) with the string in double quotes.
  std::vector<std::string> calls;
  // A browser whose GetIdentifier equals this is written as "workbench". Left at 0, only a browser
  // with id 0 matches.
  int workbench = 0;  // id of the browser written as "workbench"

 private:
  // Joins the arguments with ", " and nothing after the last one, so a call with no arguments is
  // written as "Refresh()".
  void Add(const std::string& name, const std::vector<std::string>& arguments) {
    std::string text = name + "(";
    for (size_t i = 0; i < arguments.size(); ++i) text += (i ? ", " : "") + arguments[i];
    calls.push_back(text + ")");
  }
  // A null browser is written as "none". Any other browser is written as "workbench" or by its id,
  // such as "browser 12".
  std::string Browser(CefRefPtr<CefBrowser> browser) const {
    if (!browser) return "none";
    return browser->GetIdentifier() == workbench ? "workbench" : "browser " + std::to_string(browser->GetIdentifier());
  }
  static std::string N(int value) { return std::to_string(value); }
  static std::string B(bool value) { return value ? "true" : "false"; }
  // Wraps the text in double quotes without escaping, so quotes inside the text appear as they
  // are.
  static std::string Q(const CefString& text) { return "\"" + text.ToString() + "\""; }
};

}  // namespace workbench_test
