/*
 * Pushes an account's messages to the service in JSON batches and hands the robot answers back to
 * the owner. Append stamps new messages with the owner's uin and queues them in m_pending.
 * SendPending turns the leading run of one accountUin into a batch held in m_inFlight under its
 * request id. A failed batch is handed on by the owner or kept in m_waiting until the m_pause
 * timer resends it, and while a batch is in flight or waiting, new messages only queue. Each
 * answer ends in the owner's OnPushSettled; answers that are not failures first send the queue
 * through Settle when nothing else is out.
 */
#include "base/Logging.h"

#include "wechat/WechatMsgUploader.h"

#include <json/writer.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "app/MainContext.h"
#include "browser/value_conversion.h"
#include "include/cef_values.h"
#include "services/ServiceUrls.h"
#include "wechat/RobotAnswer.h"

namespace {

// What jsoncpp's compact writer gives, without its final line break.
std::string WriteCompact(const Json::Value& value) {
  static const Json::StreamWriterBuilder builder = [] {
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    compact["commentStyle"] = "None";
    return compact;
  }();
  return Json::writeString(builder, value);
}

// For the log: the error code as the answer gives it, shortened.
std::string DescribeErrorCode(const Json::Value& code) {
  if (code.isNull()) return "none";
  std::string text = WriteCompact(code);
  // Long codes are cut at 64 characters and marked with an ellipsis, so a large value cannot flood
  // the log.
  if (text.size() > 64) text = text.substr(0, 64) + "...";
  return text;
}

// The voice address, with the length as a query parameter when it is above 0.
CefString VoiceData(const WechatMsg& msg) {
  if (msg.VoiceLength <= 0) return msg.MsgContent;
  std::string url = msg.MsgContent.ToString();
  // An address without a query gets "?&" and one with a query gets "&": "a.mp3" with a length of 7
  // becomes "a.mp3?&voice_len=7".
  url += url.find('?') == std::string::npos ? "?&" : "&";
  return url + "voice_len=" + std::to_string(msg.VoiceLength);
}

CefRefPtr<CefDictionaryValue> ContentElement(const WechatMsg& msg) {
  CefRefPtr<CefDictionaryValue> element = CefDictionaryValue::Create();
  CefRefPtr<CefDictionaryValue> content = CefDictionaryValue::Create();
  // Texts, the common case, with their texts made once.
  static const CefString text("text"), msgType("MsgType"), textElem("TIMTextElem"), textKey("Text"),
      msgContent("MsgContent"), img("img"), voice("voice"), file("file");
  const CefString& type = msg.MsgType;
  if (msg.MsgType == text) {
    element->SetString(msgType, textElem);
    content->SetString(textKey, msg.MsgContent);
  } else if (type == img) {
    element->SetString("MsgType", "TIMImageElem");
    CefRefPtr<CefDictionaryValue> image = CefDictionaryValue::Create();
    image->SetString("URL", msg.MsgContent);
    image->SetInt("size", 1024);
    image->SetInt("width", 0);
    image->SetInt("height", 0);
    CefRefPtr<CefListValue> images = CefListValue::Create();
    images->SetDictionary(0, image);
    content->SetList("ImageInfoArray", images);
  } else if (type == voice) {
    element->SetString("MsgType", "TIMCustomElem");
    content->SetString("Desc", "voice");
    content->SetString("Data", VoiceData(msg));
  } else if (type == file) {
    element->SetString("MsgType", "TIMCustomElem");
    CefRefPtr<CefDictionaryValue> file = CefDictionaryValue::Create();
    file->SetString("file_name", msg.FileName);
    file->SetInt("size", msg.FileSize);
    file->SetString("url", msg.MsgContent);
    content->SetString("Desc", "file");
    // The file's name, size and address travel as one JSON text in Data, not as a nested object.
    content->SetString("Data", DictionaryToJson(file));
  } else {
    // Any other type gives an empty element, which is still placed in the message's content list.
    return element;  // {}
  }
  element->SetDictionary(msgContent, content);
  return element;
}

// The keys of a message object, made once.
struct MessageKeys {
  const CefString dialog_id{"dialog_id"};
  const CefString local_index{"local_index"};
  const CefString from_user{"from_user"};
  const CefString client_msg_id{"client_msg_id"};
  const CefString group_nick{"group_nick"};
  const CefString ts{"ts"};
  const CefString robot_ans{"robot_ans"};
  const CefString robot_question{"robot_question"};
  const CefString mark{"mark"};
  const CefString content{"content"};
  const CefString none{};
};

CefRefPtr<CefDictionaryValue> MessageObject(const WechatMsg& msg, const CefString& uin) {
  static const MessageKeys k;
  CefRefPtr<CefDictionaryValue> object = CefDictionaryValue::Create();
  object->SetInt(k.dialog_id, msg.dialogId);
  object->SetInt(k.local_index, msg.localIndex);
  // Sent messages carry the batch's uin as their sender, and received ones the sender's userId.
  object->SetString(k.from_user, msg.IsSend ? uin : msg.userId);
  object->SetString(k.client_msg_id, msg.MsgId);
  // The key is always present, and empty for a message outside a group.
  object->SetString(k.group_nick, msg.IsChatRoom ? msg.GroupNick : k.none);
  object->SetInt(k.ts, msg.CreateTime);
  object->SetInt(k.robot_ans, msg.robotAns);
  if (msg.isAit && !msg.exAitMsg.empty()) object->SetString(k.robot_question, msg.exAitMsg);
  object->SetInt(k.mark, msg.mark);
  CefRefPtr<CefListValue> content = CefListValue::Create();
  content->SetDictionary(0, ContentElement(msg));
  object->SetList(k.content, content);
  return object;
}

// The beginning of an answer too long to be read is the service's when it
// starts as a JSON object with a member, not as an error page of a proxy.
bool BeginsAsJsonObject(const std::string& text) {
  // For example, text starting with a brace followed by "error_code" passes, while "{}" or an HTML
  // page fails because no quoted member follows a brace.
  const char* const kSpace = " \t\r\n";
  size_t at = text.find_first_not_of(kSpace);
  if (at == std::string::npos || text[at] != '{') return false;
  at = text.find_first_not_of(kSpace, at + 1);
  return at != std::string::npos && text[at] == '"';
}

}  // namespace

bool WechatAnswerKey::operator<(const WechatAnswerKey& other) const {
  if (msgId != other.msgId) return msgId < other.msgId;
  return dialogId < other.dialogId;
}

CWechatMsgUploader::CWechatMsgUploader(IWechatPushOwner* owner, IAsyncHttpClient* client)
    : CRequesterBase(client), m_owner(owner), m_pause([this] { ResendWaiting(); }, kMaxResendPauseMs) {}

bool CWechatMsgUploader::Append(const std::vector<WechatMsg>& msgs) {
  // Only the newly added messages are stamped, and only when their uin is empty: messages that
  // already carry an account's uin keep it.
  const size_t first = m_pending.size();
  m_pending.insert(m_pending.end(), msgs.begin(), msgs.end());
  if (!msgs.empty()) {
    const CefString uin = m_owner->GetUin();
    for (auto msg = m_pending.begin() + static_cast<std::ptrdiff_t>(first); msg != m_pending.end(); ++msg)
      if (msg->accountUin.empty()) msg->accountUin = uin;
  }
  // With nothing in flight or waiting, the queue is sent now; otherwise the messages wait, and
  // false is returned.
  if (m_inFlight.empty() && !m_waiting) return SendPending();
  // A batch left waiting without a timer goes out with the next call.
  if (m_waiting && !m_pause.IsRunning()) ResendWaiting();
  return false;
}

size_t CWechatMsgUploader::UndeliveredCount() const {
  size_t count = m_pending.size();
  for (const auto& [id, batch] : m_inFlight) count += batch.msgs.size();
  if (m_waiting) count += m_waiting->msgs.size();
  return count;
}

std::vector<WechatMsg> CWechatMsgUploader::TakeUnsent() {
  std::vector<WechatMsg> msgs;
  // The waiting batch comes out first, then the queue, keeping their order; batches in flight stay
  // here.
  if (m_waiting) {
    // Not on the wire: its pause's end finds nothing to send.
    msgs = std::move(m_waiting->msgs);
    m_waiting.reset();
  }
  msgs.insert(msgs.end(), std::make_move_iterator(m_pending.begin()), std::make_move_iterator(m_pending.end()));
  m_pending.clear();
  return msgs;
}

void CWechatMsgUploader::Prepend(std::vector<WechatMsg> msgs) {
  m_pending.insert(m_pending.begin(), std::make_move_iterator(msgs.begin()), std::make_move_iterator(msgs.end()));
}

bool CWechatMsgUploader::PushMessage(const WechatMsg& msg) { return Append(std::vector<WechatMsg>{msg}); }

bool CWechatMsgUploader::SendPending() {
  // Held back, logged out or empty: nothing is sent and the queue stays as it is.
  if (m_owner->IsPushHeldBack()) return false;
  LoginInfo login;
  if (!CMainContext::GetInstance()->GetLoginInfo(&login)) return false;
  if (m_pending.empty()) return false;
  // One account's messages under its own uin, whoever sends them.
  const CefString uin = m_pending.front().accountUin;
  // A batch is the longest run of leading messages that share the first one's accountUin, capped
  // at kMaxBatchMsgs: uins A, A, B, A with a cap of 3 send the first two.
  const auto limit = m_pending.begin() + static_cast<std::ptrdiff_t>(std::min(m_pending.size(), kMaxBatchMsgs));
  const auto end = std::find_if(m_pending.begin(), limit, [&uin](const WechatMsg& msg) { return msg.accountUin != uin; });
  CefRefPtr<CefListValue> msgs = CefListValue::Create();
  for (auto msg = m_pending.begin(); msg != end; ++msg) msgs->SetDictionary(msgs->GetSize(), MessageObject(*msg, uin));
  CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
  body->SetInt("uid", login.uid);
  body->SetInt("unit_id", login.unit_id);
  body->SetString("ticket", login.ticket);
  body->SetString("wx_uin", uin);
  body->SetList("msgs", msgs);

  WechatPushBatch batch;
  batch.json = DictionaryToJson(body);
  batch.msgs.assign(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(end));
  if (SendBatch(batch)) {
    m_pending.erase(m_pending.begin(), end);
    return true;
  }
  // The send did not start, so the moved messages return, in their order, to the front slots they
  // left.
  std::move(batch.msgs.begin(), batch.msgs.end(), m_pending.begin());
  return false;
}

bool CWechatMsgUploader::SendBatch(WechatPushBatch& batch) {
  HttpRequest request;
  request.url = GetMsgPushUrl();
  request.type = REQUEST_JSON_POST;
  request.post = batch.json.ToString();
  const int id = Send(request);
  if (!id) return false;
  m_inFlight[id] = std::move(batch);
  return true;
}

void CWechatMsgUploader::OnRequestComplete(int id, const HttpResponse* response) {
  // Response code 1 with a body that begins as a JSON object is a service answer too long to read;
  // every other completion goes to CRequesterBase.
  if (response->code != 1 || !BeginsAsJsonObject(response->body)) return CRequesterBase::OnRequestComplete(id, response);
  auto it = m_inFlight.find(id);
  if (it == m_inFlight.end()) return;
  LOG(ERROR) << "Message push answer too long to read, robot answers of " << it->second.msgs.size()
             << " messages dropped";
  // The batch counts as delivered: it is dropped, and only its robot answers are lost.
  m_inFlight.erase(it);
  m_pause.Reset();
  Settle();
}

void CWechatMsgUploader::Settle() {
  // Nothing new starts while a batch is in flight or waits for its resend.
  if (m_inFlight.empty() && !m_waiting) SendPending();
  m_owner->OnPushSettled();
}

void CWechatMsgUploader::OnResponse(int requestId, bool ok, const Json::Value& answer) {
  auto it = m_inFlight.find(requestId);
  if (it == m_inFlight.end()) return;
  WechatPushBatch batch = std::move(it->second);
  m_inFlight.erase(it);
  if (!ok) {
    // A failed batch goes on from the account that took the work over when the owner accepts it;
    // otherwise it waits here for its resend.
    if (!m_owner->HandOnFailedBatch(batch.msgs)) WaitAndResend(std::move(batch));
    m_owner->OnPushSettled();
    return;
  }
  m_pause.Reset();
  const Json::Value none;
  // A non-object answer yields a null code, which is logged as none and treated as a refusal.
  const Json::Value& code = answer.isObject() ? answer["error_code"] : none;
  if (IsJsonInt(code) && code.asInt() == 0) {
    const Json::Value& answers = answer["robot_answers"];
    if (answers.isArray() && !answers.empty()) HandleRobotAnswers(answers, batch);
  } else {
    LOG(ERROR) << "Message push refused, error code " << DescribeErrorCode(code) << ", " << batch.msgs.size()
               << " messages";
  }
  Settle();  // a reply may have sent already
}

void CWechatMsgUploader::HandleRobotAnswers(const Json::Value& answers, const WechatPushBatch& batch) {
  std::map<WechatAnswerKey, const WechatMsg*> index;
  // Keys are message id plus dialog id; the map's pointers into batch.msgs hold because the batch
  // is not changed during the loop.
  for (const WechatMsg& msg : batch.msgs) index[WechatAnswerKey{msg.MsgId, msg.dialogId}] = &msg;  // later wins
  for (const Json::Value& element : answers) {
    if (!element.isObject()) continue;
    const Json::Value& msgId = element["client_msg_id"];
    const Json::Value& dialogId = element["dialog_id"];
    const Json::Value& ans = element["ans"];
    // Elements with a missing or mistyped field, or that name no message of this batch, are
    // skipped.
    if (!msgId.isString() || !IsJsonInt(dialogId) || !ans.isString()) continue;
    const auto found = index.find(WechatAnswerKey{msgId.asString(), dialogId.asInt()});
    if (found == index.end()) continue;
    const WechatMsg& msg = *found->second;

    Json::Value data;  // stays null unless the answer's data (an object) is handed out
    const CefString text = BuildRobotAnswerText(ans.asString(), msg, &data);
    // Without text to type and without data, there is nothing to hand on.
    if (text.empty() && data.isNull()) continue;
    Json::Value reply(Json::objectValue);
    reply["dialogId"] = dialogId.asInt();
    reply["data"] = data;
    // Groups take ToUserName, other chats FromUserName.
    const CefString& userName = msg.IsChatRoom ? msg.ToUserName : msg.FromUserName;
    // The reply goes under the message's own accountUin, so the owner can route it to the account
    // that holds that uin; replyJson is the compact object of dialogId and data plus a line break.
    m_owner->OnRobotReply(msg.accountUin, dialogId.asInt(), userName, text, WriteCompact(reply) + "\n");
  }
}

void CWechatMsgUploader::WaitAndResend(WechatPushBatch batch) {
  // When the pause timer starts, ResendWaiting runs at its end.
  m_waiting = std::move(batch);
  // Without a timer the batch goes out again at once rather than never.
  if (!m_pause.Start()) ResendWaiting();
}

// A resend that does not start waits for the next pause.
void CWechatMsgUploader::ResendWaiting() {
  // Held back, the batch waits without a timer for the next Append.
  if (!m_waiting || m_owner->IsPushHeldBack()) return;
  // A successful resend moves the batch into m_inFlight; a failed one restarts the pause, and if
  // that fails too, the batch waits for the next Append.
  if (SendBatch(*m_waiting)) {
    m_waiting.reset();
    return;
  }
  m_pause.Start();
}
