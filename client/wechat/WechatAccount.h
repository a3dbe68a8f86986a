// The message logic of one web-WeChat account: turns what the page reports
// into records, finds their contacts, obtains dialog ids and hands messages
// to the push or to the media upload. A member of its WeChat window; UI
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <vector>

#include "browser/BrowserWindow.h"
#include "browser/IWechatHandlerOperationInterface.h"
#include "include/internal/cef_string.h"
#include "services/DialogIdRequester.h"
#include "services/TextCountUploader.h"
#include "wechat/WechatFileProcessor.h"
#include "wechat/WechatMsgUploader.h"
#include "wechat/WechatRecords.h"

class CBrowserFileDownloader;

// Age at which an unanswered group mention moves to the reply list.
constexpr uint32_t MENTION_EXPIRY_MS = 120000;
// Entries an account's reply list keeps at most: the newest.
constexpr size_t REPLY_LIST_MAX = 200;

// A reply-list entry's place: its CreateTime, then its message id, so that
// mentions of one second all stay.
struct ReplyListKey {
  int32_t createTime = 0;
  CefString msgId;
  bool operator<(const ReplyListKey& other) const {
    if (createTime != other.createTime) return createTime < other.createTime;
    return msgId < other.msgId;
  }
};
// Pause before a contact's dialog id is asked for again after a failed
// answer; it doubles with each further failure up to the maximum.
constexpr uint32_t DIALOG_RETRY_FIRST_MS = 1000;
constexpr uint32_t DIALOG_RETRY_MAX_MS = 60000;
// Reply tasks an account keeps at most: the newest.
constexpr size_t REPLY_TASKS_MAX = 200;
// Age at which a reply task whose echo never came is dropped.
constexpr uint32_t REPLY_TASK_EXPIRY_MS = 10 * 60 * 1000;

class CWechatAccount : public IWechatPushOwner, public IWechatFileOwner, public IDialogIdReceiver {
 public:
  // downloader: the window's; owner: the window, which types robot answers
  // into the chat; application: where the window-facing events go. None is
  // owned. Without a client the application's HTTP client is taken.
  CWechatAccount(CBrowserFileDownloader* downloader, IWechatHandlerOperationInterface* owner,
                 CBrowserWindow::Delegate* application, IAsyncHttpClient* client = nullptr);
  ~CWechatAccount() override;
  CWechatAccount(const CWechatAccount&) = delete;
  CWechatAccount& operator=(const CWechatAccount&) = delete;

  // A new login of the page: account data, contacts, queued media and reply
  // tasks are dropped; mentions and the reply list stay.
  void Reset();
  // A login of the page for uin: the account it already holds logging in
  // again (the page was reloaded) clears the account data only, so that the
  // contacts with their ids and parked messages, the queued media and the
  // reply tasks wait on; any other uin resets.
  void ResetForLogin(const CefString& uin);
  // Stores the own account and starts the download of its head image.
  void SetAccount(const CefString& uin, const CefString& nick, const CefString& headImgUrl);
  CefString GetUin() const override { return m_uin; }
  CefString GetNick() const { return m_nick; }

  // The "WxGotMsg" list as JSON text.
  void OnMessages(const CefString& json);
  // The first contact with exactly these names, appended when there is none.
  // The reference stays valid while contacts are added.
  WechatContact& FindOrAddContact(const CefString& nickName, const CefString& remarkName);
  // Hands messages that carry their dialog id to the push (texts) or the
  // media upload; false, changing nothing, while the channel id or the
  // service login is missing.
  bool ProcessBatch(const std::vector<WechatMsg>& msgs);
  void UploadTextCount(const std::vector<WechatMsg>& msgs);
  // User name of the open chat; may add a contact.
  CefString GetCurrentUserName();
  // Typed into the chat of the account that holds the uin now (this one or
  // the one that took its work over), and only when that is the uin of the
  // answered message.
  void OnRobotReply(const CefString& uin, int dialogId, const CefString& userName, const CefString& answer,
                    const CefString& replyJson) override;
  // True while an account whose work this one took over has a push on the
  // wire: its messages are older and go first.
  bool IsPushHeldBack() const override;
  // A failed push of an account whose work was taken over goes on from the
  // account that holds the uin now, ahead of what waits there.
  bool HandOnFailedBatch(std::vector<WechatMsg>& msgs) override;
  // The account that holds the uin now may push what it held back.
  void OnPushSettled() override;
  // Records the task with the current tick; beyond REPLY_TASKS_MAX the
  // oldest leave.
  void AddReplyTask(int dialogId, const CefString& userName, const CefString& text, int mark);
  // Drops the reply tasks at least REPLY_TASK_EXPIRY_MS old.
  void ExpireReplyTasks();
  // Every message of the intake: a group mention is kept, an own message of
  // the group within MENTION_EXPIRY_MS drops it.
  void TrackMention(const WechatMsg& msg);
  // Mentions at least MENTION_EXPIRY_MS old move to the reply list, which is
  // then sent unless sendList is false (an account the workbench does not show).
  void ExpireMentions(bool sendList = true);
  // Adds the entry (replacing one with its key); beyond REPLY_LIST_MAX the
  // oldest leave.
  void AddToReplyList(WechatMsg msg);
  // The reply list, newest first, as JSON text.
  CefString BuildReplyListJson() const;
  // Hands the reply list to the workbench.
  void SendReplyList();
  // Copies out and removes the reply-list entry with that message id; true
  // when there was one. The list is sent either way.
  bool TakeMention(const CefString& msgId, WechatMsg* msg);

  // The "WxSwitchContacts" values as JSON text.
  void OnSwitchContact(const CefString& json);
  // True while a head image, a dialog-id request or its retry after a failed
  // answer is pending after the call.
  bool RequestDialogId(WechatContact& contact);
  void OnDialogIdResult(int requestId, int dialogId, const CefString& userId) override;

  void QueueFileMessage(const WechatMsg& msg);
  void OnFileProcessed(int32_t downloadId, bool success, const CefString& address,
                       const CefString& path) override;

  // Hands on the messages parked while the channel id or the service login
  // was missing, once both are there; contacts without a dialog id ask for
  // one. Called after the channel id is set and on every tick.
  void FlushParked();
  // Asks again for the dialog ids whose failed answer's pause is over; with
  // parkedOnly, only of contacts whose messages wait for them.
  void RetryDialogIds(bool parkedOnly = false);
  // The window's 2-second tick: stalled downloads end, failed dialog-id
  // requests are retried, parked messages go.
  void OnTick();
  // The same for an account whose window closed, from the browser manager's
  // sweep: only contacts with parked messages ask for their ids again.
  void OnClosedTick();
  // No request in flight and none waiting for its resend (pushes, text
  // counts, dialog ids and file uploads), no parked message and no media
  // message in the queue.
  bool IsIdle() const;
  // Messages not known to have reached the service: texts parked, and
  // whatever is queued for the push, in flight or waiting for the resend.
  size_t UndeliveredMessages() const;
  // Media messages whose file is not uploaded yet: queued for it, or parked.
  size_t UndeliveredMedia() const;

  // The same account logged in in another window while the one of held was
  // closed: takes over held's contacts with their dialog ids and parked
  // messages, its queued media, its reply tasks and its messages not on the
  // wire (a batch waiting for its resend first, then those queued for the
  // push), ahead of its own; what waits is sent by the next flush. A push in
  // flight stays with held until it is answered; its robot answers then come
  // here, and after a failure its messages do. Until then this account
  // starts no push.
  void TakeOver(CWechatAccount& held);
  // The account that took this one's work over; null when none (not owned).
  // An account destroyed or reset for another uin is left out of the chain.
  CWechatAccount* GetHeir() const { return m_heir; }
  // The end of the chain of heirs: the account that holds the uin now.
  CWechatAccount& Holder();
  // The account's window is gone: from now on nothing goes to the workbench
  // or the desktop; pushes, dialog ids and uploads go on.
  void OnWindowGone() { m_application = nullptr; }
  // The account's page logged in as another uin: as when its window is gone,
  // and nothing more reaches the page (no typing, no downloads).
  void LeavePage();

  // Read and written by the window and the browser manager as well.
  IWechatHandlerOperationInterface* m_owner;  // not owned
  CBrowserWindow::Delegate* m_application;    // not owned
  CefString m_uin;
  CefString m_nick;
  CefString m_headImgUrl;
  CefString m_faceUrl;
  CefString m_headPath;
  int32_t m_channelId = 0;
  WechatContact m_currentContact;
  int32_t m_unread = 0;
  int32_t m_headDownloadId = 0;
  // Elements keep their address when one is added.
  std::deque<WechatContact> m_contacts;
  CWechatFileProcessor m_fileProcessor;
  CDialogIdRequester m_dialogIdRequester;
  CWechatMsgUploader m_msgUploader;
  CTextCountUploader m_textCountUploader;
  std::list<WechatMsg> m_fileQueue;
  std::map<ReplyListKey, WechatMsg> m_replyList;
  std::list<WechatMsg> m_mentions;
  std::list<WechatReplyTask> m_replyTasks;

 private:
  // The account data of Reset, without contacts, queued media and reply tasks.
  void ClearAccountData();
  // Step 6 of the intake for an own text: the oldest matching task gives its mark.
  void TakeReplyMark(WechatMsg& msg);
  // Copies the contact's ids into its parked messages and hands them on;
  // they stay parked when that fails.
  void FlushContact(WechatContact& contact);
  // Links this account to its new heir (null: none), out of the old one's
  // predecessors.
  void SetHeir(CWechatAccount* heir);

  // The chain of hand-overs. Each link is kept from both ends, so that an
  // account leaving the chain leaves no pointer to itself behind.
  CWechatAccount* m_heir = nullptr;                // not owned
  std::vector<CWechatAccount*> m_predecessors;     // accounts whose m_heir is this one; not owned
};
