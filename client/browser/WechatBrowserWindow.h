// The browser window of one web-WeChat page, that is of one WeChat account,
// inside the browser manager's carrier window. Every account gets a cookie
// folder of its own. Receives what the page reports (WechatDelegate), sends
// the page its commands (IWechatHandlerOperationInterface) and drives the
// page's 2-second tick. UI thread only.
#pragma once

#include <windows.h>

#include <memory>

#include "browser/BrowserWindow.h"
#include "browser/IWechatHandlerOperationInterface.h"
#include "browser/WechatDelegate.h"
#include "wechat/WechatAccount.h"

class CBroadcastUploader;
class IAsyncHttpClient;

// Style of the host window: a hidden child with the low bit 0x8 set.
constexpr DWORD kWechatHostStyle = 0x40000008;
// The tick of scheduled group messages, on the host window.
constexpr UINT_PTR TIMER_WECHAT_TICK = 1111;
constexpr UINT kWechatTickPeriodMs = 2000;

class CWechatBrowserWindow : public CBrowserWindow,
                             public IWechatHandlerOperationInterface,
                             public WechatDelegate {
 public:
  // Without a client the application's HTTP client is taken.
  CWechatBrowserWindow(Delegate* application, ManagerDelegate* manager, IAsyncHttpClient* http = nullptr);
  ~CWechatBrowserWindow() override;

  // HandlerDelegate
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override;

  // A hidden child of parent at 0, 0 with zero size; position and size are
  // not used.
  HWND CreateHostWindow(HWND parent, LPCWSTR className, int x, int y, int width, int height,
                        HINSTANCE instance) override;
  // A fresh time-stamped folder at each browser creation.
  void InitCookiePath() override;
  // The host window fills 0, 0, width, height of the carrier.
  void Resize(int width, int height) override;
  // A web-WeChat handler reporting to this window.
  CefRefPtr<client::ClientHandler> CreateClientHandler(const CefString& startUrl) override;

  // WechatDelegate
  void OnWechatLogin(CefRefPtr<CefBrowser> browser, const CefString& uin, const CefString& nick,
                     const CefString& head_img) override;
  void OnWechatLogout(const CefString& uin) override;
  void OnSwitchContact(const CefString& json) override;
  void OnGotMessages(const CefString& json) override;
  // A popup sharing this account's cookies.
  void OpenPopup(const CefString& url) override;
  void OnJumpError(bool contact_found, bool position_found) override;
  void OnGroupMessageLog(const CefString& uin, int time, int user_num) override;

  // IWechatHandlerOperationInterface
  void InsertText(int dialog_id, const CefString& text) override;
  void Download(const CefString& url) override;
  void RobotSendMsg(const CefString& user_name, const CefString& text) override;
  void ClickItemByName(const CefString& nick_name, const CefString& remark_name) override;
  void ClickItemByUserName(const CefString& user_name) override;
  // Sends the text into the current chat when it has that dialog id; a robot
  // text also records a reply task so that its echo is marked.
  void SendReply(int dialog_id, const CefString& text, bool is_robot) override;
  void JumpChatPosition(const CefString& user_name, const CefString& msg_id, const CefString& nick_name,
                        const CefString& remark_name) override;
  void TickTock() override;

  // The account's own uin and nick; empty before the first login.
  virtual CefString GetUin() const;
  virtual CefString GetNick() const;
  // Jumps to the message of the reply list with that id.
  virtual void JumpToMention(const CefString& msg_id);
  // Timer procedure of TIMER_WECHAT_TICK.
  static void CALLBACK TickTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

  // The account's unread flag, 0 or 1.
  virtual int GetUnread() const;
  virtual void SetUnread(int unread);
  // The account's channel id on the service; parked messages go out.
  virtual void SetChannelId(int channel_id);
  // The dialog id of the chat open in the page: the current contact's; while
  // that is 0, the one of the contact with the same nick and remark names
  // (added when there is none).
  virtual int GetCurrentDialogId();
  // Sends the account's reply list to the workbench.
  virtual void SendReplyList();
  // Mentions past their time move to the reply list, which is sent when
  // sendList is true (the active account's).
  virtual void ExpireMentions(bool sendList);
  // Empties the account's mentions and reply list.
  virtual void ClearMentionsAndReplyList();

  // Null once released.
  CWechatAccount* GetAccount() { return m_account.get(); }
  // The account, or the group-send statistics, has a request in flight or
  // waiting for its resend.
  bool IsAccountBusy() const;
  // The page logged in as another uin: hands out the account, cut from this
  // window and its page, and goes on with a new one that keeps only what the
  // page shows (mentions, reply list, the open chat).
  std::unique_ptr<CWechatAccount> LeaveAccount();
  // For a closed window: destroys the account with its contacts and
  // uploaders, and the statistics uploader, and frees the downloader. The
  // window's operations then do nothing, and its uin and nick are empty.
  void ReleaseAccount();

 protected:
  // The current chat test: the dialog id is that of the current chat.
  bool IsCurrentDialog(int dialog_id);
  // A "wechat:on:" event with an optional first argument, to the page.
  void SendEvent(const char* name, const CefString* argument);
  void SendEvent(const char* name, CefRefPtr<CefDictionaryValue> argument);

  CBroadcastUploader* m_pBroadcastUploader;
  IAsyncHttpClient* m_http;  // not owned; null for the application's
  std::unique_ptr<CWechatAccount> m_account;
};
