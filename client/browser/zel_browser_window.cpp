/*
 * Browser window of the agent workbench: it hosts one CEF browser in a child window and talks to
 * the page in both directions. Outgoing events become render-process messages named
 * "client:on:<event>" with at most one argument, mostly JSON text built from a dictionary. The
 * other methods pass requests on to the application delegate (m_pDelegate) or the manager delegate
 * (m_pManagerDelegate) and do nothing when the one they need is null. OnBeforeDownload does
 * nothing with the download; when one completes, its folder is opened in the shell.
 */
#include "browser/zel_browser_window.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/HostWindow.h"
#include "base/common/PathUtil.h"
#include "base/common/Utf8.h"
#include "browser/value_conversion.h"
#include "browser/zel_handler.h"
#include "include/cef_process_message.h"

namespace {

// SendEvent appends the event name, e.g. "client:on:logined".
const char kEventPrefix[] = "client:on:";

// The folder holding the file, without a closing separator (except a root);
// empty when the path names no folder.
std::wstring FolderOf(const std::wstring& path) {
  // E.g. a parent "C:\Downloads\" becomes "C:\Downloads"; a one-character "\" is kept.
  std::wstring folder = GetParentDirectory(path);
  if (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  return folder;
}

}  // namespace

CZELBrowserWindow::CZELBrowserWindow(CBrowserWindow::Delegate* application, CBrowserWindow::ManagerDelegate* manager)
    : CBrowserWindow(application, manager) {}

void CZELBrowserWindow::OnBeforeDownload(CefRefPtr<CefBrowser>,
                                         CefRefPtr<CefDownloadItem>,
                                         const CefString&,
                                         CefRefPtr<CefBeforeDownloadCallback>) {}

void CZELBrowserWindow::OnDownloadComplete(CefRefPtr<CefBrowser>,
                                           CefRefPtr<CefDownloadItem> download_item,
                                           CefRefPtr<CefDownloadItemCallback>) {
  // A null or unfinished item is ignored.
  if (!download_item || !download_item->IsComplete()) return;
  // A file from the page could be a program: the agent opens it himself.
  const std::wstring folder = FolderOf(download_item->GetFullPath().ToWString());
  // No folder in the path means nothing is opened.
  if (folder.empty()) return;
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // Keeps the shell from showing its own error dialog when opening fails.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = L"open";
  info.lpFile = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);  // a failure is not reported
}

void CZELBrowserWindow::OnSetTitle(std::string title) {
  // The title goes to the global host window, converted from UTF-8; a missing or destroyed host
  // window is skipped.
  if (g_hHostWindow && IsWindow(g_hHostWindow)) SetWindowTextW(g_hHostWindow, Utf8ToWide(title).c_str());
}

void CZELBrowserWindow::OnGotFocus(CefRefPtr<CefBrowser>) {
  if (m_pManagerDelegate) m_pManagerDelegate->OnBrowserWindowFocused(this);
}

HWND CZELBrowserWindow::CreateHostWindow(HWND parent, LPCWSTR className, int, int, int, int, HINSTANCE instance) {
  // Position and size are ignored: the child starts at 0,0 with zero size and is sized later
  // through Resize.
  return CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr,
                         instance, nullptr);
}

void CZELBrowserWindow::InitCookiePath() { m_cookiePath = MakeCookiePath(true); }

void CZELBrowserWindow::Resize(int width, int height) {
  // Does nothing before the host window exists; otherwise the window moves to the parent's
  // top-left at the new size, keeping its z-order.
  if (m_hWnd) SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOZORDER);
}

CefRefPtr<client::ClientHandler> CZELBrowserWindow::CreateClientHandler(const CefString& startUrl) {
  // This window is passed for both of the handler's delegate arguments.
  return new zel::ZELHandler(this, this, startUrl.ToString());
}

void CZELBrowserWindow::SendEvent(const char* name, CefRefPtr<CefValue> argument) {
  // Nothing is sent before m_browser is set.
  if (!m_browser) return;
  CefRefPtr<CefProcessMessage> event = CefProcessMessage::Create(std::string(kEventPrefix) + name);
  // Without an argument the list stays empty, as for baseInfo and switchToServer.
  if (argument) event->GetArgumentList()->SetValue(0, argument);
  m_browser->SendProcessMessage(PID_RENDERER, event);
}

void CZELBrowserWindow::SendText(const char* name, const CefString& text) {
  CefRefPtr<CefValue> argument = CefValue::Create();
  argument->SetString(text);
  SendEvent(name, argument);
}

void CZELBrowserWindow::SendInt(const char* name, int value) {
  CefRefPtr<CefValue> argument = CefValue::Create();
  argument->SetInt(value);
  SendEvent(name, argument);
}

void CZELBrowserWindow::SendLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) {
  CefRefPtr<CefDictionaryValue> account = CefDictionaryValue::Create();
  account->SetString("uin", uin);
  account->SetString("nick", nick);
  account->SetString("face_url", faceUrl);
  // Sent as one JSON string, e.g. {"face_url":"…","nick":"…","uin":"…"}, not as a dictionary
  // argument.
  SendText("logined", DictionaryToJson(account));
}

void CZELBrowserWindow::SendChangeDialog(int dialogId) { SendInt("changeDialog", dialogId); }

void CZELBrowserWindow::SendBaseInfo() { SendEvent("baseInfo"); }

// Only the reply text is sent; the first argument is dropped.
void CZELBrowserWindow::SendRobotReply(int, const CefString& reply) { SendText("getRobotReply", reply); }

void CZELBrowserWindow::SendLoginOut(const CefString& uin) {
  CefRefPtr<CefDictionaryValue> account = CefDictionaryValue::Create();
  account->SetString("uin", uin);
  SendText("loginOut", DictionaryToJson(account));
}

void CZELBrowserWindow::SendUpdateWechats(const CefString& json) { SendText("updateWechats", json); }

void CZELBrowserWindow::SendUpdateReplyList(const CefString& json) { SendText("updateReplyList", json); }

void CZELBrowserWindow::SendSetMute(bool mute) {
  CefRefPtr<CefDictionaryValue> state = CefDictionaryValue::Create();
  // E.g. mute true sends {"IsMute":true}.
  state->SetBool("IsMute", mute);
  SendText("setMute", DictionaryToJson(state));
}

void CZELBrowserWindow::SendClickBalloonTip(int groupId) { SendInt("clickBalloonTip", groupId); }

void CZELBrowserWindow::SendClickIncomingCallTip(int action) {
  CefRefPtr<CefDictionaryValue> click = CefDictionaryValue::Create();
  click->SetInt("action", action);
  SendText("clickIncomingCallTip", DictionaryToJson(click));
}

void CZELBrowserWindow::SendSwitchToServer() { SendEvent("switchToServer"); }

void CZELBrowserWindow::OnBaseInfo(CefRefPtr<CefBrowser> browser, int uid, int unit_id, const CefString& ticket) {
  if (m_pDelegate) m_pDelegate->SetLoginInfo(browser, uid, unit_id, ticket);
}

void CZELBrowserWindow::InsertInput(int dialogId, const CefString& text, bool isRobot) {
  if (m_pManagerDelegate) m_pManagerDelegate->InsertTextToActiveWechat(dialogId, text, isRobot);
}

void CZELBrowserWindow::SwitchWXWindow(bool show) {
  if (m_pManagerDelegate) m_pManagerDelegate->ShowWechatWindows(show);
}

void CZELBrowserWindow::ToPassport() {
  if (m_pManagerDelegate) m_pManagerDelegate->CloseAllWechatWindows();
}

void CZELBrowserWindow::Refresh() {
  if (m_pManagerDelegate) m_pManagerDelegate->ReloadAll();
}

void CZELBrowserWindow::OnMainFrameLoadEnd(CefRefPtr<CefBrowser> browser,
                                           CefRefPtr<CefFrame> frame,
                                           int httpStatusCode) {
  // Every main-frame load end sends baseInfo again, before the manager is told.
  SendBaseInfo();
  if (m_pManagerDelegate) m_pManagerDelegate->OnWorkbenchLoaded(browser, frame, httpStatusCode);
}

void CZELBrowserWindow::OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                             bool isLoading,
                                             bool canGoBack,
                                             bool canGoForward) {
  // Only this window's own browser updates the navigation buttons; state changes of any other
  // browser are ignored.
  if (!m_pDelegate || !m_browser || !browser || !m_browser->IsSame(browser)) return;
  m_pDelegate->EnableNavigation(isLoading, canGoBack, canGoForward);
}

void CZELBrowserWindow::ShowBigPic(const CefString& url) {
  if (m_pManagerDelegate) m_pManagerDelegate->ShowBigPicture(url, GetCookiePath());
}

void CZELBrowserWindow::ToManageMode(int mode) {
  // Any mode other than 1 folds to 0, e.g. 2 gives 0.
  const int manage = mode == 1 ? 1 : 0;
  // A mode equal to the current one does nothing, so accounts are logged out only on a change, and
  // never while the manager is null.
  if (!m_pManagerDelegate || manage == manageMode) return;
  manageMode = manage;
  // The raw mode goes on, not the folded one: 2 is stored as 0 but passed as 2.
  m_pManagerDelegate->LogoutAllWechats(mode);
}

void CZELBrowserWindow::AddWechat() {
  if (m_pManagerDelegate) m_pManagerDelegate->AddWechat();
}

void CZELBrowserWindow::SwitchWechat(const CefString& uin, const CefString& nick) {
  if (m_pManagerDelegate) m_pManagerDelegate->SwitchWechat(uin, nick);
}

void CZELBrowserWindow::CloseWechat(const CefString& uin, const CefString& nick) {
  if (!m_pManagerDelegate) return;
  // The logout is announced before the WeChat window is closed.
  m_pManagerDelegate->NotifyLoginOut(uin);
  m_pManagerDelegate->CloseWechat(uin, nick);
}

void CZELBrowserWindow::WindowStyleChange(int left, int right) {
  if (m_pManagerDelegate) m_pManagerDelegate->SetWechatMargins(left, right);
}

void CZELBrowserWindow::JumpChatPosition(const CefString& msgId) {
  if (m_pManagerDelegate) m_pManagerDelegate->JumpChatPosition(msgId);
}

void CZELBrowserWindow::ChangePattern(int pattern) {
  if (m_pDelegate) m_pDelegate->SetReplyMode(pattern);
}

void CZELBrowserWindow::GetChannelId(const CefString& uin, int channelId) {
  if (m_pManagerDelegate) m_pManagerDelegate->SetChannelId(uin, channelId);
}

void CZELBrowserWindow::JumpWxItem(const CefString& uin, const CefString& NickName, const CefString& RemarkName) {
  if (m_pManagerDelegate) m_pManagerDelegate->JumpToContact(uin, NickName, RemarkName);
}

void CZELBrowserWindow::FlashCaption() {
  if (m_pDelegate) m_pDelegate->FlashMainWindow();
}

void CZELBrowserWindow::FlashTray() {
  if (m_pDelegate) m_pDelegate->StartTrayFlash();
}

void CZELBrowserWindow::ShowToolTip(const CefString& caption, const CefString& content, int groupId) {
  if (!m_pDelegate) return;
  CefRefPtr<CefValue> clickData = CefValue::Create();
  // The group id rides along as the notification's click data; no icon is given.
  clickData->SetInt(groupId);
  m_pDelegate->ShowNotification(caption, content, CefString(), clickData);
}

void CZELBrowserWindow::ShowIncomingCallTip(const CefString& text) {
  if (m_pDelegate) m_pDelegate->ShowIncomingCall(text);
}

void CZELBrowserWindow::CloseIncomingCallTip() {
  if (m_pDelegate) m_pDelegate->CloseIncomingCalls();
}
