#include "browser/WechatBrowserWindow.h"

#include "browser/value_conversion.h"
#include "include/cef_values.h"

CWechatBrowserWindow::CWechatBrowserWindow(Delegate* application, ManagerDelegate* manager)
    : CBrowserWindow(application, manager) {}

CWechatBrowserWindow::~CWechatBrowserWindow() = default;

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

CefString CWechatBrowserWindow::GetUin() const { return m_uin; }

CefString CWechatBrowserWindow::GetNick() const { return m_nick; }

void CWechatBrowserWindow::ClickItemByName(const CefString&, const CefString&) {}

void CWechatBrowserWindow::SendReply(int, const CefString&, bool) {}

void CWechatBrowserWindow::JumpToMention(const CefString&) {}

int CWechatBrowserWindow::GetUnread() const { return m_unread; }

void CWechatBrowserWindow::SetUnread(int unread) { m_unread = unread; }

void CWechatBrowserWindow::SetChannelId(int channel_id) { m_channelId = channel_id; }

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
  m_contacts.push_back(Contact{nick_name, remark_name, 0});
  return m_contacts.back();
}
