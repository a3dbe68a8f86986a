#include "browser/WechatBrowserWindow.h"

#include <glog/logging.h>

#include <string>

#include "browser/BrowserManager.h"
#include "browser/value_conversion.h"
#include "browser/wechat_handler.h"
#include "include/cef_process_message.h"
#include "include/cef_values.h"
#include "services/BroadcastUploader.h"

namespace {

constexpr char kEventPrefix[] = "wechat:on:";

}  // namespace

CWechatBrowserWindow::CWechatBrowserWindow(Delegate* application, ManagerDelegate* manager, IAsyncHttpClient* http)
    : CBrowserWindow(application, manager), m_pBroadcastUploader(new CBroadcastUploader(http)) {}

CWechatBrowserWindow::~CWechatBrowserWindow() { delete m_pBroadcastUploader; }

void CWechatBrowserWindow::OnBrowserCreated(CefRefPtr<CefBrowser> browser) { CBrowserWindow::OnBrowserCreated(browser); }

void CWechatBrowserWindow::OnGotFocus(CefRefPtr<CefBrowser>) {
  if (m_pManagerDelegate) m_pManagerDelegate->OnBrowserWindowFocused(this);
}

HWND CWechatBrowserWindow::CreateHostWindow(HWND parent, LPCWSTR className, int, int, int, int, HINSTANCE instance) {
  return CreateWindowExW(0, className, L"", kWechatHostStyle, 0, 0, 0, 0, parent, nullptr, instance, nullptr);
}

void CWechatBrowserWindow::InitCookiePath() { m_cookiePath = MakeCookiePath(false); }

void CWechatBrowserWindow::Resize(int width, int height) {
  if (m_hWnd) SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOZORDER);
}

CefRefPtr<client::ClientHandler> CWechatBrowserWindow::CreateClientHandler(const CefString& startUrl) {
  return new wechat::WechatHandler(this, this, startUrl.ToString());
}

// ---- What the page reports ----

void CWechatBrowserWindow::OnWechatLogin(CefRefPtr<CefBrowser>, const CefString& uin, const CefString& nick,
                                         const CefString&) {
  // A fresh login: this window must not match itself when another window of
  // the same account is closed.
  m_uin.clear();
  m_nick.clear();
  if (m_pManagerDelegate) m_pManagerDelegate->CloseWechat(uin, nick);
  m_uin = uin;
  m_nick = nick;
  if (!m_hWnd || !SetTimer(m_hWnd, TIMER_WECHAT_TICK, kWechatTickPeriodMs, TickTimerProc))
    LOG(ERROR) << "set timer fail";
}

void CWechatBrowserWindow::OnWechatLogout(const CefString& uin) {
  if (!m_pManagerDelegate) return;
  const CefString own_uin = GetUin();
  const CefString& reported = uin.empty() && !own_uin.empty() ? own_uin : uin;
  m_pManagerDelegate->OnWechatLoggedOut(this, reported, GetNick());
}

void CWechatBrowserWindow::OnSwitchContact(const CefString& json) {
  LOG(INFO) << "switch contact: " << json.ToString();
}

void CWechatBrowserWindow::OnGotMessages(const CefString&) {
  auto* manager = dynamic_cast<CBrowserManager*>(m_pManagerDelegate);
  if (!manager) return;
  if (manager->GetActiveWechat() == this && manager->IsWechatCarrierVisible()) {
    SetUnread(0);
    return;
  }
  SetUnread(1);
  manager->NotifyWechatList(manager->BuildWechatListJson());
}

void CWechatBrowserWindow::OpenPopup(const CefString& url) {
  if (auto* manager = dynamic_cast<CBrowserManager*>(m_pManagerDelegate)) manager->OpenPopupWindow(url, GetCookiePath());
}

void CWechatBrowserWindow::OnJumpError(bool contact_found, bool position_found) {
  if (contact_found && position_found) return;
  LOG(ERROR) << "Jump Error: contact-" << (contact_found ? 1 : 0) << ", postion-" << (position_found ? 1 : 0);
}

void CWechatBrowserWindow::OnGroupMessageLog(const CefString& uin, int time, int user_num) {
  const CefString account = uin.empty() ? GetUin() : uin;
  if (account.empty()) return;
  m_pBroadcastUploader->Upload(account, time, user_num);
}

// ---- What the window sends the page ----

void CWechatBrowserWindow::SendEvent(const char* name, const CefString* argument) {
  if (!m_browser) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(kEventPrefix) + name);
  if (argument) message->GetArgumentList()->SetString(0, *argument);
  m_browser->SendProcessMessage(PID_RENDERER, message);
}

void CWechatBrowserWindow::SendEvent(const char* name, CefRefPtr<CefDictionaryValue> argument) {
  const CefString json = DictionaryToJson(argument);
  SendEvent(name, &json);
}

void CWechatBrowserWindow::InsertText(int dialog_id, const CefString& text) {
  if (!m_browser || !IsCurrentDialog(dialog_id)) return;
  CefRefPtr<CefDictionaryValue> args = CefDictionaryValue::Create();
  args->SetString("txt", text);
  SendEvent("WxinsertText", args);
}

void CWechatBrowserWindow::Download(const CefString& url) { SendEvent("KSdownload", &url); }

void CWechatBrowserWindow::RobotSendMsg(const CefString& user_name, const CefString& text) {
  CefRefPtr<CefDictionaryValue> args = CefDictionaryValue::Create();
  args->SetString("text", text);
  args->SetString("ToUserName", user_name);
  SendEvent("WxRobotSendMsg", args);
}

void CWechatBrowserWindow::ClickItemByName(const CefString& nick_name, const CefString& remark_name) {
  CefRefPtr<CefDictionaryValue> args = CefDictionaryValue::Create();
  args->SetString("NickName", nick_name);
  args->SetString("RemarkName", remark_name);
  SendEvent("WxItemClick", args);
}

void CWechatBrowserWindow::ClickItemByUserName(const CefString& user_name) {
  CefRefPtr<CefDictionaryValue> args = CefDictionaryValue::Create();
  args->SetString("ToUserName", user_name);
  SendEvent("WxItemClick", args);
}

void CWechatBrowserWindow::SendReply(int dialog_id, const CefString& text, bool) {
  if (!m_browser || !IsCurrentDialog(dialog_id)) return;
  const CefString user_name = m_currentContact.UserName;
  if (user_name.empty()) return;
  RobotSendMsg(user_name, text);
}

void CWechatBrowserWindow::JumpChatPosition(const CefString& user_name, const CefString& msg_id,
                                            const CefString& nick_name, const CefString& remark_name) {
  CefRefPtr<CefDictionaryValue> args = CefDictionaryValue::Create();
  args->SetString("UserName", user_name);
  args->SetString("MsgId", msg_id);
  args->SetString("NickName", nick_name);
  args->SetString("RemarkName", remark_name);
  SendEvent("WxJumpChatPosition", args);
}

void CWechatBrowserWindow::TickTock() { SendEvent("WxTickTock", nullptr); }

void CALLBACK CWechatBrowserWindow::TickTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  auto* base = reinterpret_cast<CBrowserWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  auto* window = dynamic_cast<CWechatBrowserWindow*>(base);
  if (!window || window->GetHostWindow() != hwnd || id != TIMER_WECHAT_TICK) return;
  window->TickTock();
}

// ---- The account ----

CefString CWechatBrowserWindow::GetUin() const { return m_uin; }

CefString CWechatBrowserWindow::GetNick() const { return m_nick; }

void CWechatBrowserWindow::JumpToMention(const CefString&) {}

int CWechatBrowserWindow::GetUnread() const { return m_unread; }

void CWechatBrowserWindow::SetUnread(int unread) { m_unread = unread; }

void CWechatBrowserWindow::SetChannelId(int channel_id) { m_channelId = channel_id; }

bool CWechatBrowserWindow::IsCurrentDialog(int dialog_id) {
  return FindOrAddContact(m_currentContact.NickName, m_currentContact.RemarkName).dialogId == dialog_id;
}

int CWechatBrowserWindow::GetCurrentDialogId() {
  if (m_currentContact.dialogId != 0) return m_currentContact.dialogId;
  return FindOrAddContact(m_currentContact.NickName, m_currentContact.RemarkName).dialogId;
}

void CWechatBrowserWindow::SendReplyList() {
  if (!m_pDelegate) return;
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (size_t i = 0; i < m_replyList.size(); ++i) list->SetString(i, m_replyList[i]);
  m_pDelegate->OnUpdateReplyList(ListToJson(list));
}

void CWechatBrowserWindow::ExpireMentions() {}

void CWechatBrowserWindow::ClearMentionsAndReplyList() {
  m_mentions.clear();
  m_replyList.clear();
}

CWechatBrowserWindow::Contact& CWechatBrowserWindow::FindOrAddContact(const CefString& nick_name,
                                                                      const CefString& remark_name) {
  for (Contact& contact : m_contacts)
    if (contact.NickName == nick_name && contact.RemarkName == remark_name) return contact;
  m_contacts.push_back(Contact{nick_name, remark_name, 0, CefString()});
  return m_contacts.back();
}
