/*
 * Holds one logged-in WeChat account of a browser window: its contacts and their dialog ids,
 * messages parked until a dialog id, a channel id and the login are all present, queued media
 * downloads, reply tasks that mark echoed own texts, and group mentions that age into a reply list
 * for the page. Incoming entries become records in OnMessages and pass through ProcessBatch to the
 * text uploader or the media queue. Callbacks from the file processor and the dialog-id requester
 * resume parked work, and ticks retry and flush whatever still waits. When a window closes,
 * another account can take its account over, become its heir and receive its pending work.
 */
#include "base/Logging.h"

#include "wechat/WechatAccount.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "app/MainContext.h"
#include "browser/value_conversion.h"
#include "include/cef_values.h"
#include "wechat/HeadImageUrlCache.h"

namespace {

// True only while the application context holds login info; the info itself is discarded.
bool LoggedIn() {
  LoginInfo login;
  return CMainContext::GetInstance()->GetLoginInfo(&login);
}

bool IsText(const WechatMsg& msg) {
  static const CefString text("text");
  return msg.MsgType == text;
}

// The keys of an entry, made once.
struct EntryKeys {
  const CefString CreateTime{"CreateTime"};
  const CefString FileName{"FileName"};
  const CefString FileSize{"FileSize"};
  const CefString FromUserName{"FromUserName"};
  const CefString GroupHeadImgUrl{"GroupHeadImgUrl"};
  const CefString GroupNick{"GroupNick"};
  const CefString HeadImgUrl{"HeadImgUrl"};
  const CefString IsChatRoom{"IsChatRoom"};
  const CefString IsSend{"IsSend"};
  const CefString MsgContent{"MsgContent"};
  const CefString MsgId{"MsgId"};
  const CefString MsgType{"MsgType"};
  const CefString NickName{"NickName"};
  const CefString OwnNick{"OwnNick"};
  const CefString RemarkName{"RemarkName"};
  const CefString ToUserName{"ToUserName"};
  const CefString Uin{"Uin"};
  const CefString VoiceLength{"VoiceLength"};
  const CefString WxMsgType{"WxMsgType"};
  const CefString exAitMsg{"exAitMsg"};
  const CefString isAit{"isAit"};
};

// One "WxGotMsg" entry as a record; keys that are missing or of another
// type give the defaults of the typed getters.
void ReadEntry(CefRefPtr<CefDictionaryValue> entry, WechatMsg& msg) {
  // The key strings are built once for all calls. Group, file and voice fields are read only for
  // those kinds, so other records keep their defaults.
  static const EntryKeys k;
  msg.HeadImgUrl = entry->GetString(k.HeadImgUrl);
  msg.CreateTime = entry->GetInt(k.CreateTime);
  // The arrival tick is what mentions are later aged by.
  msg.intakeTick = GetTickCount();
  msg.IsSend = entry->GetBool(k.IsSend);
  msg.IsChatRoom = entry->GetBool(k.IsChatRoom);
  msg.MsgContent = entry->GetString(k.MsgContent);
  msg.MsgId = entry->GetString(k.MsgId);
  msg.MsgType = entry->GetString(k.MsgType);
  msg.NickName = entry->GetString(k.NickName);
  msg.RemarkName = entry->GetString(k.RemarkName);
  msg.Uin = entry->GetString(k.Uin);
  msg.WxMsgType = entry->GetInt(k.WxMsgType);
  msg.ToUserName = entry->GetString(k.ToUserName);
  if (msg.IsChatRoom) {
    msg.GroupNick = entry->GetString(k.GroupNick);
    msg.GroupHeadImgUrl = entry->GetString(k.GroupHeadImgUrl);
    msg.OwnNick = entry->GetString(k.OwnNick);
    msg.isAit = entry->GetBool(k.isAit);
    if (msg.isAit) msg.exAitMsg = entry->GetString(k.exAitMsg);
  } else {
    msg.FromUserName = entry->GetString(k.FromUserName);
  }
  static const CefString file("file");
  static const CefString voice("voice");
  if (msg.MsgType == file) {
    msg.FileName = entry->GetString(k.FileName);
    msg.FileSize = entry->GetInt(k.FileSize);
  } else if (msg.MsgType == voice) {
    msg.VoiceLength = entry->GetInt(k.VoiceLength);
  }
}

}  // namespace

// The helpers are given this account; the current contact starts with empty names.
CWechatAccount::CWechatAccount(CBrowserFileDownloader* downloader, IWechatHandlerOperationInterface* owner,
                               CBrowserWindow::Delegate* application, IAsyncHttpClient* client)
    : m_owner(owner),
      m_application(application),
      m_currentContact(CefString(), CefString(), CefString()),
      m_fileProcessor(this, downloader, client),
      m_dialogIdRequester(this, client),
      m_msgUploader(this, client),
      m_textCountUploader(client) {}

// Predecessors are relinked to this account's heir, which may be none, before this account unlinks
// itself from its own heir. This way no account keeps a pointer to this one.
CWechatAccount::~CWechatAccount() {
  // Accounts that handed their work here hand it on to this one's heir.
  std::vector<CWechatAccount*> predecessors;
  // The list is swapped out first because each SetHeir below would erase the predecessor from this
  // list while the loop walks it.
  predecessors.swap(m_predecessors);
  for (CWechatAccount* predecessor : predecessors) predecessor->SetHeir(m_heir);
  SetHeir(nullptr);
}

void CWechatAccount::Reset() {
  // Another account now: those that handed their work here keep what is left of it.
  std::vector<CWechatAccount*> predecessors;
  predecessors.swap(m_predecessors);
  // Set directly: the list is already emptied, so the removal SetHeir would do is not needed. This
  // account's own heir link is kept.
  for (CWechatAccount* predecessor : predecessors) predecessor->m_heir = nullptr;
  ClearAccountData();
  m_contacts.clear();
  m_fileQueue.clear();
  m_replyTasks.clear();
}

// A first login or a different uin wipes contacts, parked messages, media and reply tasks. The
// same uin logging in again keeps them so they can still go out, and only the identity fields are
// cleared.
void CWechatAccount::ResetForLogin(const CefString& uin) {
  if (m_uin.empty() || uin != m_uin) {
    Reset();
    return;
  }
  size_t parked = 0;
  for (const WechatContact& contact : m_contacts) parked += contact.parkedMsgs.size();
  LOG(INFO) << "Same account logged in again: " << parked << " parked messages and " << m_fileQueue.size()
            << " media messages kept";
  ClearAccountData();
}

// With m_channelId back at 0, new messages are parked until a channel id comes again. The current
// contact keeps its UserName.
void CWechatAccount::ClearAccountData() {
  m_uin.clear();
  m_nick.clear();
  m_faceUrl.clear();
  m_headPath.clear();
  m_headImgUrl.clear();
  m_unread = 0;
  m_channelId = 0;
  m_currentContact.NickName.clear();
  m_currentContact.RemarkName.clear();
  m_headDownloadId = 0;
}

void CWechatAccount::SetAccount(const CefString& uin, const CefString& nick, const CefString& headImgUrl) {
  m_uin = uin;
  m_nick = nick;
  m_headImgUrl = headImgUrl;
  // OnFileProcessed matches this id, stores the address and path, and announces the account,
  // whether or not the download succeeded.
  m_headDownloadId = m_fileProcessor.AddFile(headImgUrl);
  if (m_headDownloadId) return;
  // Without a head image the account is announced at once, as after a
  // failed download.
  LOG(ERROR) << "Own head image not downloaded, account announced without it";
  m_faceUrl.clear();
  m_headPath.clear();
  if (m_application) m_application->OnWechatLogined(m_uin, m_nick, m_faceUrl);
}

// A list that is null or does not parse gives zero entries. The empty batch still reaches
// ProcessBatch, which may then re-announce the account or ask for base info.
void CWechatAccount::OnMessages(const CefString& json) {
  std::vector<WechatMsg> batch;
  CefRefPtr<CefListValue> entries = JsonToList(json);
  const size_t count = entries ? entries->GetSize() : 0;
  for (size_t i = 0; i < count; ++i) {
    CefRefPtr<CefDictionaryValue> entry =
        entries->GetType(i) == VTYPE_DICTIONARY ? entries->GetDictionary(i) : nullptr;
    if (!entry) {
      LOG(ERROR) << "WxGotMsg entry " << i << " is not a dictionary, skipped";
      continue;
    }
    WechatMsg msg;
    ReadEntry(entry, msg);
    msg.robotAns = msg.IsSend ? 0 : 1;
    msg.accountUin = m_uin;

    WechatContact& contact = FindOrAddContact(msg.NickName, msg.RemarkName);
    const WechatMsg* stored;  // valid for this entry only
    // A message is batched at once only when its contact has a dialog id, a channel id is set and
    // the login is present; otherwise it is parked on its contact.
    if (contact.dialogId != 0 && m_channelId != 0 && LoggedIn()) {
      // What the chat parked while the channel id or the login was missing
      // is older and goes first.
      for (WechatMsg& parked : contact.parkedMsgs) {
        parked.dialogId = contact.dialogId;
        parked.userId = contact.userId;
        batch.push_back(std::move(parked));
      }
      contact.parkedMsgs.clear();
      msg.dialogId = contact.dialogId;
      msg.userId = contact.userId;
      // Own texts are matched against recent reply tasks to carry a task's mark, for example the
      // auto-answer mark of a text typed by OnRobotReply.
      if (msg.IsSend && IsText(msg)) TakeReplyMark(msg);
      batch.push_back(std::move(msg));
      stored = &batch.back();
    } else {
      contact.parkedMsgs.push_back(std::move(msg));
      stored = &contact.parkedMsgs.back();
      // The first parked message with a head image url starts the dialog-id chain for a contact
      // that has no url yet: the head image is downloaded first, then the id is requested.
      if (contact.dialogId == 0 && contact.HeadImgUrl.empty() && !stored->HeadImgUrl.empty()) {
        contact.HeadImgUrl = stored->HeadImgUrl;
        RequestDialogId(contact);
      }
    }

    // Received messages that have a uin, content and nick raise a notification whose click data
    // names the sender; the avatar path may still be empty.
    if (!stored->IsSend && !stored->Uin.empty() && !stored->MsgContent.empty() && !stored->NickName.empty() &&
        m_application) {
      CefRefPtr<CefDictionaryValue> click = CefDictionaryValue::Create();
      click->SetString("uin", stored->Uin);
      click->SetString("nickName", stored->NickName);
      click->SetString("remarkName", stored->RemarkName);
      CefRefPtr<CefValue> data = CefValue::Create();
      data->SetDictionary(click);
      m_application->ShowNotification(stored->NickName, stored->MsgContent, contact.avatarPath, data);
    }
    // Runs for parked messages as well as batched ones.
    TrackMention(*stored);
  }
  ProcessBatch(batch);
}

// Drops stale tasks first, then takes the first task with the same dialog, recipient and text as
// it appears on the page. The task is consumed, so one typed reply marks only one echo.
void CWechatAccount::TakeReplyMark(WechatMsg& msg) {
  ExpireReplyTasks();
  const CefString echo = PageTextAsTyped(msg.MsgContent);
  for (auto it = m_replyTasks.begin(); it != m_replyTasks.end(); ++it) {
    if (it->dialogId == msg.dialogId && it->userName == msg.ToUserName && IsSameMessageText(it->text, echo)) {
      msg.mark = it->mark;
      m_replyTasks.erase(it);
      return;
    }
  }
}

// Contacts are keyed by the pair of nick and remark name; an unknown pair is appended with an
// empty user name.
WechatContact& CWechatAccount::FindOrAddContact(const CefString& nickName, const CefString& remarkName) {
  for (WechatContact& contact : m_contacts)
    if (contact.NickName == nickName && contact.RemarkName == remarkName) return contact;
  return m_contacts.emplace_back(nickName, remarkName, CefString());
}

// Without a channel id, it only re-announces the account, and only when uin, nick and face url are
// all known. Without login, it asks for base info. Both cases return false and send nothing, so
// FlushContact keeps the messages parked.
bool CWechatAccount::ProcessBatch(const std::vector<WechatMsg>& msgs) {
  if (m_channelId == 0) {
    if (!m_uin.empty() && !m_nick.empty() && !m_faceUrl.empty() && m_application)
      m_application->OnWechatLogined(m_uin, m_nick, m_faceUrl);
    return false;
  }
  if (!LoggedIn()) {
    if (m_application) m_application->RequestBaseInfo();
    return false;
  }
  // Mostly texts alone: handed on without a copy.
  if (std::all_of(msgs.begin(), msgs.end(), IsText)) {
    if (!msgs.empty()) m_msgUploader.Append(msgs);
    UploadTextCount(msgs);
    return true;
  }
  // In a mixed batch, texts are copied in order for the uploader, and every other message goes to
  // the media queue to be downloaded first.
  std::vector<WechatMsg> texts;
  for (const WechatMsg& msg : msgs) {
    if (IsText(msg))
      texts.push_back(msg);
    else
      QueueFileMessage(msg);
  }
  if (!texts.empty()) m_msgUploader.Append(texts);
  UploadTextCount(texts);
  return true;
}

// Counts only own texts, each by its length as typed on the page. A non-empty batch of received
// texts still uploads 0.
void CWechatAccount::UploadTextCount(const std::vector<WechatMsg>& msgs) {
  if (msgs.empty()) return;
  int sum = 0;
  for (const WechatMsg& msg : msgs)
    if (msg.IsSend && IsText(msg)) sum += static_cast<int>(PageTextAsTyped(msg.MsgContent).length());
  m_textCountUploader.Upload(sum);
}

// Falls back to the contact record with the current names, which adds an empty contact when none
// matches.
CefString CWechatAccount::GetCurrentUserName() {
  if (!m_currentContact.UserName.empty()) return m_currentContact.UserName;
  return FindOrAddContact(m_currentContact.NickName, m_currentContact.RemarkName).UserName;
}

// Delivered through the holder at the end of the heir chain, so an answer for a closed window's
// account reaches the account that took it over. It is dropped when that account now holds another
// uin. A text answer is typed and kept as a reply task so that its echo gets
// REPLY_MARK_AUTO_ANSWER; otherwise the reply JSON goes to the page.
void CWechatAccount::OnRobotReply(const CefString& uin, int dialogId, const CefString& userName,
                                  const CefString& answer, const CefString& replyJson) {
  CWechatAccount* target = &Holder();
  if (target->m_uin != uin) {
    LOG(WARNING) << "Robot answer of dialog " << dialogId << " not given: the account holds another uin now";
    return;
  }
  if (!answer.empty()) {
    if (target->m_owner) target->m_owner->RobotSendMsg(userName, answer);
    target->AddReplyTask(dialogId, userName, answer, REPLY_MARK_AUTO_ANSWER);
  } else if (!replyJson.empty()) {
    if (target->m_application) target->m_application->OnRobotReply(dialogId, replyJson);
  }
}

// Recursive over the predecessor tree: true while any earlier account, at any depth, still has a
// push on the wire.
bool CWechatAccount::IsPushHeldBack() const {
  return std::any_of(m_predecessors.begin(), m_predecessors.end(), [](const CWechatAccount* predecessor) {
    return predecessor->m_msgUploader.IsInFlight() || predecessor->IsPushHeldBack();
  });
}

// Only an account with an heir hands on. The batch goes to the front of the holder's uploader,
// ahead of what that uploader already queued, and msgs is left moved-from.
bool CWechatAccount::HandOnFailedBatch(std::vector<WechatMsg>& msgs) {
  if (!m_heir) return false;
  LOG(INFO) << "Failed push of a closed window's account goes on from the account's new window: " << msgs.size()
            << " messages";
  Holder().m_msgUploader.Prepend(std::move(msgs));
  return true;
}

// Only accounts with an heir act; the holder's uploader gets an empty append, the same call
// FlushParked makes after each flush.
void CWechatAccount::OnPushSettled() {
  if (m_heir) Holder().m_msgUploader.Append({});
}

// OnWindowGone runs first. Then the owner is dropped, so OnRobotReply no longer types through it,
// and the file processor leaves the page.
void CWechatAccount::LeavePage() {
  OnWindowGone();
  m_owner = nullptr;
  m_fileProcessor.LeavePage();
}

// Follows the heir links to the last account; with no heir, this account itself.
CWechatAccount& CWechatAccount::Holder() {
  CWechatAccount* holder = this;
  while (holder->m_heir) holder = holder->m_heir;
  return *holder;
}

// Keeps both directions of the link consistent: this account leaves its old heir's predecessor
// list before joining the new one's; a null heir only unlinks.
void CWechatAccount::SetHeir(CWechatAccount* heir) {
  if (m_heir) {
    std::vector<CWechatAccount*>& mine = m_heir->m_predecessors;
    mine.erase(std::remove(mine.begin(), mine.end(), this), mine.end());
  }
  m_heir = heir;
  if (heir) heir->m_predecessors.push_back(this);
}

// The newest task goes to the back; beyond REPLY_TASKS_MAX, the oldest are dropped from the front.
void CWechatAccount::AddReplyTask(int dialogId, const CefString& userName, const CefString& text, int mark) {
  ExpireReplyTasks();
  m_replyTasks.emplace_back(dialogId, userName, text, mark, GetTickCount());
  while (m_replyTasks.size() > REPLY_TASKS_MAX) m_replyTasks.pop_front();
}

void CWechatAccount::ExpireReplyTasks() {
  const uint32_t now = GetTickCount();
  // The unsigned difference stays right across a tick wrap: a task recorded at 0xFFFFFF00 and
  // checked at 0x100 is 0x200 ms old.
  m_replyTasks.remove_if([now](const WechatReplyTask& task) { return now - task.recordTick >= REPLY_TASK_EXPIRY_MS; });
}

// Handles group messages only. An incoming mention is copied with the group head's uploaded url
// from the shared cache; on a miss, it gets a download id that OnFileProcessed resolves.
void CWechatAccount::TrackMention(const WechatMsg& msg) {
  if (!msg.IsChatRoom) return;
  if (msg.IsSend) {
    // An own message of the group answers its recent mentions.
    m_mentions.remove_if([&msg](const WechatMsg& mention) {
      // A signed difference: a mention newer than the own message gives a negative age and is
      // removed as well; only mentions older than MENTION_EXPIRY_MS stay for ExpireMentions.
      const auto age = static_cast<int32_t>(msg.intakeTick - mention.intakeTick);
      return mention.NickName == msg.NickName && age < static_cast<int32_t>(MENTION_EXPIRY_MS);
    });
    return;
  }
  if (!msg.isAit) return;
  WechatMsg mention = msg;
  mention.groupHeadUrl = HeadImageUrlCache::Get(mention.GroupHeadImgUrl);
  if (mention.groupHeadUrl.empty()) mention.groupHeadDownloadId = m_fileProcessor.AddFile(mention.GroupHeadImgUrl);
  m_mentions.push_back(std::move(mention));
}

// Mentions are appended in intake order, so only the front needs checking. Each mention older than
// MENTION_EXPIRY_MS moves to the reply list, and the page gets the list once if anything moved and
// sendList is set.
void CWechatAccount::ExpireMentions(bool sendList) {
  const uint32_t now = GetTickCount();
  bool moved = false;
  while (!m_mentions.empty() && now - m_mentions.front().intakeTick >= MENTION_EXPIRY_MS) {
    AddToReplyList(std::move(m_mentions.front()));
    m_mentions.pop_front();
    moved = true;
  }
  if (moved && sendList) SendReplyList();
}

// Keyed by creation time and message id, so the same message replaces its entry. Beyond
// REPLY_LIST_MAX, entries are erased from the start of the map's order.
void CWechatAccount::AddToReplyList(WechatMsg msg) {
  ReplyListKey key{msg.CreateTime, msg.MsgId};
  m_replyList[std::move(key)] = std::move(msg);
  while (m_replyList.size() > REPLY_LIST_MAX) m_replyList.erase(m_replyList.begin());
}

CefString CWechatAccount::BuildReplyListJson() const {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  size_t index = 0;
  // Walks the map backwards, so the page receives the entries last key first.
  for (auto it = m_replyList.rbegin(); it != m_replyList.rend(); ++it) {
    const WechatMsg& msg = it->second;
    CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
    entry->SetInt("msgTime", msg.CreateTime);
    entry->SetString("groupHeadImgUrl", msg.groupHeadUrl);
    entry->SetString("msgContent", msg.MsgContent);
    entry->SetString("msgId", msg.MsgId);
    entry->SetString("groupNick", msg.GroupNick);
    list->SetDictionary(index++, entry);
  }
  return ListToJson(list);
}

void CWechatAccount::SendReplyList() {
  const CefString json = BuildReplyListJson();
  // Customer texts stay out of the log.
  LOG(INFO) << "update reply list: " << m_replyList.size() << " entries";
  if (m_application) m_application->OnUpdateReplyList(json);
}

// Moves out the first entry with that id. The page gets the list again even when nothing was
// found.
bool CWechatAccount::TakeMention(const CefString& msgId, WechatMsg* msg) {
  bool found = false;
  for (auto it = m_replyList.begin(); it != m_replyList.end(); ++it) {
    if (it->second.MsgId != msgId) continue;
    *msg = std::move(it->second);
    m_replyList.erase(it);
    found = true;
    break;
  }
  SendReplyList();
  return found;
}

// The contact's profile is overwritten with the page's values. A known dialog id is reported at
// once; otherwise the dialog-id chain starts. The current contact becomes a copy of the record, so
// later changes to the record do not show in it.
void CWechatAccount::OnSwitchContact(const CefString& json) {
  CefRefPtr<CefDictionaryValue> values = JsonToDictionary(json);
  if (!values) return;
  WechatContact& contact = FindOrAddContact(values->GetString("NickName"), values->GetString("RemarkName"));
  contact.HeadImgUrl = values->GetString("HeadImgUrl");
  contact.Sex = values->GetInt("Sex");
  contact.City = values->GetString("City");
  contact.Province = values->GetString("Province");
  contact.UserName = values->GetString("UserName");
  if (contact.dialogId != 0) {
    LOG(INFO) << "Change dialog id: " << contact.dialogId;
    if (m_application) m_application->OnChangeDialog(contact.dialogId);
  } else {
    RequestDialogId(contact);
  }
  m_currentContact = contact;
}

// A chain of two steps: the contact's head image is downloaded (headDone 0), then the dialog id is
// requested with the uploaded face url. Returns true while a step is under way or paused, and
// false when the id is known or the request did not start. An AddFile returning 0 marks the head
// done, so the request goes without an image.
bool CWechatAccount::RequestDialogId(WechatContact& contact) {
  if (contact.dialogId != 0) return false;
  if (contact.headDone == 0) {
    if (contact.headDownloadId != 0) return true;
    contact.headDownloadId = m_fileProcessor.AddFile(contact.HeadImgUrl);
    if (contact.headDownloadId != 0) return true;
    contact.headDone = 1;
  } else if (contact.dialogRequestId != 0) {
    return true;
  }
  // After a failed answer the request waits for its pause; the tick asks again.
  if (contact.dialogRetryPauseMs != 0 && static_cast<int32_t>(GetTickCount() - contact.dialogRetryTick) < 0)
    return true;
  contact.dialogRequestId = m_dialogIdRequester.Request(contact.NickName, contact.RemarkName, contact.faceurl, m_uin,
                                                        contact.Sex, contact.City, contact.Province);
  return contact.dialogRequestId != 0;
}

void CWechatAccount::OnDialogIdResult(int requestId, int dialogId, const CefString& userId) {
  if (requestId == 0) return;
  // By index: what is called out may add contacts.
  for (size_t i = 0; i < m_contacts.size(); ++i) {
    WechatContact& contact = m_contacts[i];
    if (contact.dialogRequestId != requestId) continue;
    LOG(INFO) << "[Server ret] Get dialog " << contact.NickName.ToString() << "-" << contact.RemarkName.ToString()
              << ": " << dialogId << "-" << userId.ToString();
    contact.dialogRequestId = 0;
    if (dialogId == 0) {
      // The messages stay parked; asked again after a growing pause.
      contact.dialogRetryPauseMs = contact.dialogRetryPauseMs == 0
                                       ? DIALOG_RETRY_FIRST_MS
                                       : std::min(contact.dialogRetryPauseMs * 2, DIALOG_RETRY_MAX_MS);
      // The tick is a deadline that RequestDialogId waits for. Successive failures pause for
      // DIALOG_RETRY_FIRST_MS, then twice that, then four times that, and so on, capped at
      // DIALOG_RETRY_MAX_MS; a success resets the pause.
      contact.dialogRetryTick = GetTickCount() + contact.dialogRetryPauseMs;
      LOG(ERROR) << "No dialog id for " << contact.NickName.ToString() << "-" << contact.RemarkName.ToString() << ", "
                 << contact.parkedMsgs.size() << " messages wait; asked again in " << contact.dialogRetryPauseMs
                 << " ms";
      continue;
    }
    contact.dialogRetryPauseMs = 0;
    // The page is told to change dialog only when the id is new for the contact it currently
    // shows, and only after the parked messages were flushed.
    const bool openChatsFirst = contact.dialogId == 0 && dialogId != 0 &&
                                contact.NickName == m_currentContact.NickName &&
                                contact.RemarkName == m_currentContact.RemarkName;
    contact.dialogId = dialogId;
    contact.userId = userId;
    FlushContact(contact);
    if (openChatsFirst && m_application) m_application->OnChangeDialog(dialogId);
  }
}

// Stamps parked messages with the contact's dialog and user id, and clears them only if
// ProcessBatch accepted them. Otherwise they stay parked, already stamped, for a later flush.
void CWechatAccount::FlushContact(WechatContact& contact) {
  for (WechatMsg& msg : contact.parkedMsgs) {
    msg.dialogId = contact.dialogId;
    msg.userId = contact.userId;
  }
  if (ProcessBatch(contact.parkedMsgs)) contact.parkedMsgs.clear();
}

void CWechatAccount::QueueFileMessage(const WechatMsg& msg) {
  WechatMsg queued = msg;
  // MsgContent holds the media address to download; the queued copy waits in the queue for
  // OnFileProcessed with its fileId.
  queued.fileId = m_fileProcessor.AddFile(queued.MsgContent);
  if (queued.fileId != 0) {
    m_fileQueue.push_back(queued);
    return;
  }
  // The media cannot be fetched: pushed at once as the failure text.
  LOG(ERROR) << "Media download of message " << queued.MsgId.ToString() << " did not start";
  queued.MsgType = "text";
  queued.MsgContent = UPLOAD_FAILED_TEXT;
  m_msgUploader.PushMessage(queued);
}

// A download id is matched in this order: the account's own head image, contact heads, queued
// media, pending mentions, then the reply list; the first kind that matches ends the search. Both
// kinds of head image use the result whether or not it succeeded.
void CWechatAccount::OnFileProcessed(int32_t downloadId, bool success, const CefString& address,
                                     const CefString& path) {
  if (downloadId == 0) return;
  if (downloadId == m_headDownloadId) {
    m_faceUrl = address;
    m_headPath = path;
    if (m_application) m_application->OnWechatLogined(m_uin, m_nick, m_faceUrl);
    return;
  }
  bool contactHead = false;
  for (size_t i = 0; i < m_contacts.size(); ++i) {
    WechatContact& contact = m_contacts[i];
    if (contact.headDownloadId != downloadId) continue;
    contact.headDone = 1;
    contact.faceurl = address;
    contact.avatarPath = path;
    RequestDialogId(contact);
    contactHead = true;
  }
  if (contactHead) return;
  for (auto it = m_fileQueue.begin(); it != m_fileQueue.end(); ++it) {
    if (it->fileId != downloadId) continue;
    WechatMsg msg = *it;
    m_fileQueue.erase(it);
    // Media go out in the order their downloads end, not the order they arrived; a failed one is
    // sent as the failure text.
    if (success) {
      msg.MsgContent = address;
    } else {
      msg.MsgType = "text";
      msg.MsgContent = UPLOAD_FAILED_TEXT;
    }
    m_msgUploader.PushMessage(msg);
    return;
  }
  // A group sender's head image: a pending mention first, then the reply list.
  for (WechatMsg& mention : m_mentions) {
    if (mention.groupHeadDownloadId != downloadId) continue;
    if (success) {
      mention.groupHeadUrl = address;
      // Only successful uploads enter the shared cache; after a failure, the mention keeps an
      // empty url.
      HeadImageUrlCache::Put(mention.GroupHeadImgUrl, mention.groupHeadUrl);
    }
    return;
  }
  for (auto& item : m_replyList) {
    WechatMsg& entry = item.second;
    if (entry.groupHeadDownloadId != downloadId) continue;
    if (success) {
      entry.groupHeadUrl = address;
      HeadImageUrlCache::Put(entry.GroupHeadImgUrl, entry.groupHeadUrl);
      // The page is sent the list again only when an entry gained an image.
      SendReplyList();
    }
    return;
  }
}

// Does nothing without a channel id or login. A contact with parked messages is flushed when it
// has a dialog id; otherwise its dialog-id chain is started or resumed.
void CWechatAccount::FlushParked() {
  if (m_channelId == 0 || !LoggedIn()) return;
  for (size_t i = 0; i < m_contacts.size(); ++i) {
    WechatContact& contact = m_contacts[i];
    if (contact.parkedMsgs.empty()) continue;
    if (contact.dialogId != 0)
      FlushContact(contact);
    else
      RequestDialogId(contact);
  }
  m_msgUploader.Append({});
}

// Only contacts still paused after a failed answer are asked again; RequestDialogId keeps them
// waiting until their deadline passes. parkedOnly limits this to contacts with parked messages.
void CWechatAccount::RetryDialogIds(bool parkedOnly) {
  // By index: what is called out may add contacts.
  for (size_t i = 0; i < m_contacts.size(); ++i) {
    WechatContact& contact = m_contacts[i];
    if (parkedOnly && contact.parkedMsgs.empty()) continue;
    if (contact.dialogId == 0 && contact.dialogRetryPauseMs != 0) RequestDialogId(contact);
  }
}

// Stalled downloads expire first, so their contacts can be asked again before the flush; old reply
// tasks are dropped last.
void CWechatAccount::OnTick() {
  m_fileProcessor.ExpireStalled();
  RetryDialogIds();
  FlushParked();
  ExpireReplyTasks();
}

// A closed window retries only contacts with parked messages, and does not expire reply tasks.
void CWechatAccount::OnClosedTick() {
  m_fileProcessor.ExpireStalled();
  RetryDialogIds(true);
  FlushParked();
}

// Idle only when both uploaders, the file uploader and the media queue are empty and no contact
// has a request under way or parked messages; mentions and reply tasks do not count.
bool CWechatAccount::IsIdle() const {
  if (!m_msgUploader.IsIdle() || !m_textCountUploader.IsIdle() || m_fileProcessor.GetUploader().TaskCount() != 0 ||
      !m_fileQueue.empty())
    return false;
  return std::none_of(m_contacts.begin(), m_contacts.end(), [](const WechatContact& contact) {
    return contact.dialogRequestId != 0 || !contact.parkedMsgs.empty();
  });
}

// Parked texts count here and the rest of the parked messages in UndeliveredMedia, so each parked
// message is counted once. For example, 3 parked messages with 1 text count as 1 here and 2 there.
size_t CWechatAccount::UndeliveredMessages() const {
  size_t count = m_msgUploader.UndeliveredCount();
  for (const WechatContact& contact : m_contacts)
    count += static_cast<size_t>(std::count_if(contact.parkedMsgs.begin(), contact.parkedMsgs.end(), IsText));
  return count;
}

size_t CWechatAccount::UndeliveredMedia() const {
  size_t count = m_fileQueue.size();
  for (const WechatContact& contact : m_contacts)
    count += contact.parkedMsgs.size() -
             static_cast<size_t>(std::count_if(contact.parkedMsgs.begin(), contact.parkedMsgs.end(), IsText));
  return count;
}

// Merges a closed window's account into this one and becomes its heir. Unmatched contacts move
// over whole. A matched contact takes the other's dialog id if it has none, or otherwise the
// other's retry pause, plus empty profile fields and the other's parked messages ahead of its own.
void CWechatAccount::TakeOver(CWechatAccount& held) {
  if (&held == this) return;
  size_t parked = 0;
  for (WechatContact& theirs : held.m_contacts) {
    parked += theirs.parkedMsgs.size();
    // A request or a head image under way went with the other window: asked
    // for again here.
    theirs.dialogRequestId = 0;
    if (theirs.headDone == 0) theirs.headDownloadId = 0;
    WechatContact* mine = nullptr;
    for (WechatContact& contact : m_contacts)
      if (contact.NickName == theirs.NickName && contact.RemarkName == theirs.RemarkName) {
        mine = &contact;
        break;
      }
    if (!mine) {
      m_contacts.push_back(std::move(theirs));
      continue;
    }
    if (mine->dialogId == 0 && theirs.dialogId != 0) {
      mine->dialogId = theirs.dialogId;
      mine->userId = theirs.userId;
      mine->dialogRetryPauseMs = 0;
    } else if (mine->dialogId == 0 && mine->dialogRetryPauseMs == 0) {
      mine->dialogRetryPauseMs = theirs.dialogRetryPauseMs;
      mine->dialogRetryTick = theirs.dialogRetryTick;
    }
    if (mine->HeadImgUrl.empty()) mine->HeadImgUrl = theirs.HeadImgUrl;
    if (mine->faceurl.empty()) mine->faceurl = theirs.faceurl;
    if (mine->avatarPath.empty()) mine->avatarPath = theirs.avatarPath;
    // Theirs came first.
    mine->parkedMsgs.insert(mine->parkedMsgs.begin(), std::make_move_iterator(theirs.parkedMsgs.begin()),
                            std::make_move_iterator(theirs.parkedMsgs.end()));
  }
  // The other account's contacts are moved-from by now.
  held.m_contacts.clear();

  // Not on the wire, so sent from here once: a batch waiting for its resend
  // first, then the queue.
  std::vector<WechatMsg> pending = held.m_msgUploader.TakeUnsent();
  const size_t pendingCount = pending.size();
  m_msgUploader.Prepend(std::move(pending));

  // Queued media are fetched again through this window's page, ahead of
  // this account's own.
  std::list<WechatMsg> media, own;
  media.swap(held.m_fileQueue);
  own.swap(m_fileQueue);
  // Queued again through this account's file processor; a download that does not start pushes the
  // failure text at once.
  for (const WechatMsg& msg : media) QueueFileMessage(msg);
  m_fileQueue.splice(m_fileQueue.end(), own);
  const size_t mediaCount = media.size();

  // The other account's tasks go before this account's own; trimming from the front then removes
  // from those first.
  m_replyTasks.splice(m_replyTasks.begin(), held.m_replyTasks);
  while (m_replyTasks.size() > REPLY_TASKS_MAX) m_replyTasks.pop_front();

  // Through this link, later robot replies, failed batches and settled pushes of the old account
  // reach this one by way of Holder.
  held.SetHeir(this);
  LOG(INFO) << "Account of a closed window taken over: " << parked << " parked messages, " << mediaCount
            << " media messages, " << pendingCount << " messages not yet pushed"
            << (held.m_msgUploader.IsInFlight() ? ", a push on the wire goes first" : "");
}
