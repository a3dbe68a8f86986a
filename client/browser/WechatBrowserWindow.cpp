/*
 * Implements the window of one web-WeChat page: it takes what the page reports through
 * WechatDelegate, sends the page commands as "wechat:on:" process messages to its render process,
 * and runs a periodic tick on the host window. Most work goes to the owned CWechatAccount.
 * LeaveAccount can swap that account for a new one and ReleaseAccount can destroy it, so nearly
 * every method first checks m_account. A login resets the account, lets the manager close other
 * windows of the same uin, takes over what closed windows held and then starts the timer.
 */
#include "base/Logging.h"

#include "browser/WechatBrowserWindow.h"

#include <algorithm>
#include <string>

#include "browser/BrowserManager.h"
#include "browser/value_conversion.h"
#include "browser/wechat_handler.h"
#include "include/cef_process_message.h"
#include "include/cef_values.h"
#include "services/BroadcastUploader.h"

namespace {

// Put before every event name in SendEvent, so "WxTickTock" goes out as "wechat:on:WxTickTock".
constexpr char kEventPrefix[] = "wechat:on:";

// A WeChat uin is a number written in ASCII digits.
bool IsNumericUin(const CefString& uin) {
  const std::wstring text = uin.ToWString();
  // The empty test is needed because all_of is true on an empty range; "12345" passes, while ""
  // and "12a" are refused.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

// The account gets the downloader, this window, the application delegate and the HTTP client. The
// downloader is a base-class member and is built before the members of this class.
CWechatBrowserWindow::CWechatBrowserWindow(Delegate* application, ManagerDelegate* manager, IAsyncHttpClient* http)
    : CBrowserWindow(application, manager),
      m_pBroadcastUploader(new CBroadcastUploader(http)),
      m_http(http),
      m_account(std::make_unique<CWechatAccount>(&m_downloader, this, application, http)) {}

CWechatBrowserWindow::~CWechatBrowserWindow() {
  // After ReleaseAccount the pointer is null, and deleting null does nothing.
  delete m_pBroadcastUploader;
  m_account.reset();
}

void CWechatBrowserWindow::OnBrowserCreated(CefRefPtr<CefBrowser> browser) { CBrowserWindow::OnBrowserCreated(browser); }

void CWechatBrowserWindow::OnGotFocus(CefRefPtr<CefBrowser>) {
  if (m_pManagerDelegate) m_pManagerDelegate->OnBrowserWindowFocused(this);
}

// The position and size are ignored, so the window starts at zero size until Resize gives it one.
HWND CWechatBrowserWindow::CreateHostWindow(HWND parent, LPCWSTR className, int, int, int, int, HINSTANCE instance) {
  return CreateWindowExW(0, className, L"", kWechatHostStyle, 0, 0, 0, 0, parent, nullptr, instance, nullptr);
}

void CWechatBrowserWindow::InitCookiePath() { m_cookiePath = MakeCookiePath(false); }

void CWechatBrowserWindow::Resize(int width, int height) {
  // Before the host window exists, Resize does nothing.
  if (m_hWnd) SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOZORDER);
}

CefRefPtr<client::ClientHandler> CWechatBrowserWindow::CreateClientHandler(const CefString& startUrl) {
  return new wechat::WechatHandler(this, this, startUrl.ToString());
}

// ---- What the page reports ----

void CWechatBrowserWindow::OnWechatLogin(CefRefPtr<CefBrowser>, const CefString& uin, const CefString& nick,
                                         const CefString& head_img) {
  if (!m_account) return;
  // A refused uin changes nothing: no reset, no hand-over and no timer.
  if (!IsNumericUin(uin)) {
    LOG(ERROR) << "Wxlogin refused: uin \"" << uin.ToString() << "\" is not a number";
    return;
  }
  // The result is null when the manager delegate is not a CBrowserManager; the hold and hand-over
  // steps are then skipped, but CloseWechat still runs.
  auto* manager = dynamic_cast<CBrowserManager*>(m_pManagerDelegate);
  // Another account in this page ends the first one's here as a close of the
  // window would: what it has not delivered is held for it.
  const CefString held_uin = m_account->GetUin();
  // The held uin is read before ResetForLogin replaces it. If the window held "111" and the page
  // now logs in as "222", the old account goes to the manager; "111" again keeps it.
  if (manager && !held_uin.empty() && uin != held_uin) manager->HoldAccount(LeaveAccount());
  // A fresh login: this window must not match itself when another window of
  // the same account is closed. The same account again (a reload of the
  // page) keeps what waits to be pushed.
  m_account->ResetForLogin(uin);
  if (m_pManagerDelegate) m_pManagerDelegate->CloseWechat(uin, nick);
  m_account->SetAccount(uin, nick, head_img);
  // What a closed window of the account still held comes here.
  if (manager) manager->HandOverHeldAccounts(this);
  // SetTimer with the same window and id replaces the running timer, so a repeated login does not
  // add a second tick.
  if (!m_hWnd || !SetTimer(m_hWnd, TIMER_WECHAT_TICK, kWechatTickPeriodMs, TickTimerProc))
    LOG(ERROR) << "set timer fail";
}

void CWechatBrowserWindow::OnWechatLogout(const CefString& uin) {
  if (!m_pManagerDelegate) return;
  const CefString own_uin = GetUin();
  // An empty uin falls back to the window's own. With "" reported and own "111", "111" is passed
  // on; when both are empty, empty is passed on.
  const CefString& reported = uin.empty() && !own_uin.empty() ? own_uin : uin;
  m_pManagerDelegate->OnWechatLoggedOut(this, reported, GetNick());
}

void CWechatBrowserWindow::OnSwitchContact(const CefString& json) {
  LOG(INFO) << "switch contact: " << json.ToString();
  if (m_account) m_account->OnSwitchContact(json);
}

void CWechatBrowserWindow::OnGotMessages(const CefString& json) {
  if (!m_account) return;
  // The messages reach the account before the unread state is decided.
  m_account->OnMessages(json);
  auto* manager = dynamic_cast<CBrowserManager*>(m_pManagerDelegate);
  if (!manager) return;
  // When this window is active and its carrier is visible, the messages are seen, so the unread
  // flag is cleared and no list is sent.
  if (manager->GetActiveWechat() == this && manager->IsWechatCarrierVisible()) {
    SetUnread(0);
    return;
  }
  SetUnread(1);
  // The list is rebuilt so that the workbench shows this account as unread.
  manager->NotifyWechatList(manager->BuildWechatListJson());
}

void CWechatBrowserWindow::OpenPopup(const CefString& url) {
  // The popup takes this window's cookie path and so shares its login; it is not opened without a
  // CBrowserManager.
  if (auto* manager = dynamic_cast<CBrowserManager*>(m_pManagerDelegate)) manager->OpenPopupWindow(url, GetCookiePath());
}

void CWechatBrowserWindow::OnJumpError(bool contact_found, bool position_found) {
  // Only a failure of either kind is logged.
  if (contact_found && position_found) return;
  LOG(ERROR) << "Jump Error: contact-" << (contact_found ? 1 : 0) << ", postion-" << (position_found ? 1 : 0);
}

void CWechatBrowserWindow::OnGroupMessageLog(const CefString& uin, int time, int user_num) {
  const CefString account = uin.empty() ? GetUin() : uin;
  // The log is dropped when no uin is known or the uploader has been released.
  if (account.empty() || !m_pBroadcastUploader) return;
  m_pBroadcastUploader->Upload(account, time, user_num);
}

// ---- What the window sends the page ----

void CWechatBrowserWindow::SendEvent(const char* name, const CefString* argument) {
  // With no browser, the event is silently dropped.
  if (!m_browser) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(kEventPrefix) + name);
  // The argument always travels as a string at index 0; TickTock sends none.
  if (argument) message->GetArgumentList()->SetString(0, *argument);
  m_browser->SendProcessMessage(PID_RENDERER, message);
}

void CWechatBrowserWindow::SendEvent(const char* name, CefRefPtr<CefDictionaryValue> argument) {
  // The dictionary is turned into JSON text, so the page gets a string argument.
  const CefString json = DictionaryToJson(argument);
  SendEvent(name, &json);
}

void CWechatBrowserWindow::InsertText(int dialog_id, const CefString& text) {
  // IsCurrentDialog reads m_account, so m_account is checked first.
  if (!m_browser || !m_account || !IsCurrentDialog(dialog_id)) return;
  CefRefPtr<CefDictionaryValue> args = CefDictionaryValue::Create();
  args->SetString("txt", text);
  SendEvent("WxinsertText", args);
}

// The URL goes as plain text, not inside JSON.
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
  // Uses the same event as ClickItemByName; the page tells the two apart by the keys.
  args->SetString("ToUserName", user_name);
  SendEvent("WxItemClick", args);
}

void CWechatBrowserWindow::SendReply(int dialog_id, const CefString& text, bool is_robot) {
  if (!m_browser || !m_account || !IsCurrentDialog(dialog_id)) return;
  const CefString user_name = m_account->GetCurrentUserName();
  // With no current user name, nothing is sent and no task is recorded.
  if (user_name.empty()) return;
  RobotSendMsg(user_name, text);
  // The task is recorded only after the send, and only for robot text.
  if (is_robot) m_account->AddReplyTask(dialog_id, user_name, text, REPLY_MARK_AGENT_ROBOT);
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
  if (id != TIMER_WECHAT_TICK) return;
  // Only a window alive now is asked what it is.
  auto* window = dynamic_cast<CWechatBrowserWindow*>(FromHostWindow(hwnd));
  if (!window) return;
  // The account does its periodic work before the page gets its tick.
  if (window->m_account) window->m_account->OnTick();
  window->TickTock();
}

// ---- The account ----

CefString CWechatBrowserWindow::GetUin() const { return m_account ? m_account->GetUin() : CefString(); }

CefString CWechatBrowserWindow::GetNick() const { return m_account ? m_account->GetNick() : CefString(); }

void CWechatBrowserWindow::JumpToMention(const CefString& msg_id) {
  WechatMsg entry;
  // Only a found entry of a chat room leads to a jump.
  if (m_account && m_account->TakeMention(msg_id, &entry) && entry.IsChatRoom)
    JumpChatPosition(entry.ToUserName, entry.MsgId, entry.NickName, entry.RemarkName);
}

// Reads 0 after the account is released.
int CWechatBrowserWindow::GetUnread() const { return m_account ? m_account->m_unread : 0; }

void CWechatBrowserWindow::SetUnread(int unread) {
  if (m_account) m_account->m_unread = unread;
}

void CWechatBrowserWindow::SetChannelId(int channel_id) {
  if (!m_account) return;
  // The id is stored before the flush, so the flush sees the new id.
  m_account->m_channelId = channel_id;
  m_account->FlushParked();
}

bool CWechatBrowserWindow::IsCurrentDialog(int dialog_id) {
  const WechatContact& current = m_account->m_currentContact;
  // Needs a non-null m_account. The match is made by nick and remark names, not by the contact's
  // stored dialog id, and a missing contact gets added as a side effect.
  return m_account->FindOrAddContact(current.NickName, current.RemarkName).dialogId == dialog_id;
}

int CWechatBrowserWindow::GetCurrentDialogId() {
  if (!m_account) return 0;
  const WechatContact& current = m_account->m_currentContact;
  // A stored id such as 7 is returned as is; only 0 leads to the lookup by names.
  if (current.dialogId != 0) return current.dialogId;
  return m_account->FindOrAddContact(current.NickName, current.RemarkName).dialogId;
}

void CWechatBrowserWindow::SendReplyList() {
  if (m_account) m_account->SendReplyList();
}

void CWechatBrowserWindow::ExpireMentions(bool sendList) {
  if (m_account) m_account->ExpireMentions(sendList);
}

void CWechatBrowserWindow::ClearMentionsAndReplyList() {
  if (!m_account) return;
  m_account->m_mentions.clear();
  m_account->m_replyList.clear();
}

std::unique_ptr<CWechatAccount> CWechatBrowserWindow::LeaveAccount() {
  // Needs a non-null m_account. OnWechatLogin calls it only when a uin is held.
  auto fresh = std::make_unique<CWechatAccount>(&m_downloader, this, m_pDelegate, m_http);
  // The swaps leave the old account with the fresh one's empty lists.
  fresh->m_mentions.swap(m_account->m_mentions);
  fresh->m_replyList.swap(m_account->m_replyList);
  fresh->m_currentContact = m_account->m_currentContact;
  fresh->m_currentContact.parkedMsgs.clear();  // the account's own, and they stay with it
  std::unique_ptr<CWechatAccount> left = std::move(m_account);
  m_account = std::move(fresh);
  // The old account is cut from the page only after its state has been moved.
  left->LeavePage();
  return left;
}

bool CWechatBrowserWindow::IsAccountBusy() const {
  return (m_account && !m_account->IsIdle()) || (m_pBroadcastUploader && !m_pBroadcastUploader->IsIdle());
}

void CWechatBrowserWindow::ReleaseAccount() {
  // The account first: its file processor leaves the downloader's tasks.
  m_account.reset();
  delete m_pBroadcastUploader;
  m_pBroadcastUploader = nullptr;
  // The downloader is cleared last, after the account and the uploader are gone.
  m_downloader.Clear();
}
