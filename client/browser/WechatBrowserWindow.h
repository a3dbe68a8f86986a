// The browser window of one web-WeChat page, that is of one WeChat account,
// inside the browser manager's carrier window. Every account gets a cookie
// folder of its own. UI thread only.
#pragma once

#include <windows.h>

#include <vector>

#include "browser/BrowserWindow.h"

// Style of the host window: a hidden child with the low bit 0x8 set.
constexpr DWORD kWechatHostStyle = 0x40000008;

class CWechatBrowserWindow : public CBrowserWindow {
 public:
  CWechatBrowserWindow(Delegate* application, ManagerDelegate* manager);
  ~CWechatBrowserWindow() override;

  // HandlerDelegate
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override;

  // A hidden child of parent at 0, 0 with zero size; position and size are
  // not used.
  HWND CreateHostWindow(HWND parent, LPCWSTR className, int x, int y, int width, int height,
                        HINSTANCE instance) override;
  // A fresh time-stamped folder at each browser creation.
  void InitCookiePath() override;
  // The host window fills 0, 0, width, height of the carrier.
  void Resize(int width, int height) override;

  // The account's own uin and nick; empty before the first login.
  virtual CefString GetUin() const;
  virtual CefString GetNick() const;
  // Opens the chat with that contact in the page.
  virtual void ClickItemByName(const CefString& nick_name, const CefString& remark_name);
  // Types the text into the current chat when it has that dialog id.
  virtual void SendReply(int dialog_id, const CefString& text, bool is_robot);
  // Jumps to the message of the reply list with that id.
  virtual void JumpToMention(const CefString& msg_id);

  // The account's unread flag, 0 or 1.
  virtual int GetUnread() const;
  virtual void SetUnread(int unread);
  // The account's channel id on the service.
  virtual void SetChannelId(int channel_id);
  // The dialog id of the chat open in the page: the current contact's; while
  // that is 0, the one of the contact with the same nick and remark names
  // (added when there is none).
  virtual int GetCurrentDialogId();
  // Sends the account's reply list to the workbench.
  virtual void SendReplyList();
  // Mentions past their time leave the reply list.
  virtual void ExpireMentions();
  // Empties the account's mentions and reply list.
  virtual void ClearMentionsAndReplyList();

 protected:
  // A chat partner or group as far as the list of accounts needs it.
  struct Contact {
    CefString NickName;
    CefString RemarkName;
    int dialogId = 0;
  };
  Contact& FindOrAddContact(const CefString& nick_name, const CefString& remark_name);

  CefString m_uin;
  CefString m_nick;
  int m_unread = 0;
  int m_channelId = 0;
  Contact m_currentContact;
  std::vector<Contact> m_contacts;
  std::vector<CefString> m_mentions;   // message ids
  std::vector<CefString> m_replyList;  // message ids
};
