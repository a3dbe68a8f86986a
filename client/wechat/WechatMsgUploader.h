// Pushes an account's chat messages to the service, one request of at most
// kMaxBatchMsgs messages in flight at a time, and hands the robot answers that
// come back to the account.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "include/internal/cef_string.h"
#include "services/RequesterBase.h"
#include "services/ResendPause.h"
#include "wechat/WechatRecords.h"

// What the uploader needs of the account that owns it.
class IWechatPushOwner {
 public:
  virtual ~IWechatPushOwner() = default;
  // The account's own uin.
  virtual CefString GetUin() const = 0;
  // One robot answer to a message of uin: typed into the chat when answer
  // is not empty, else the reply JSON text {"data","dialogId"} goes to the
  // workbench page.
  virtual void OnRobotReply(const CefString& uin, int dialogId, const CefString& userName, const CefString& answer,
                            const CefString& replyJson) = 0;
  // True while no push may start, because an older push of the same WeChat
  // account is still on the wire elsewhere.
  virtual bool IsPushHeldBack() const { return false; }
  // A batch whose transfer failed: true when the owner moved its messages to
  // another pusher, which then sends them instead of this one.
  virtual bool HandOnFailedBatch(std::vector<WechatMsg>& /*msgs*/) { return false; }
  // A push was answered (or failed) and is no longer on the wire.
  virtual void OnPushSettled() {}
};

// One request as sent.
struct WechatPushBatch {
  CefString json;              // the request body
  std::vector<WechatMsg> msgs;  // in the order of the body's "msgs"
};

// Ties a robot answer to a pushed message: message id first (UTF-16 code
// units), then dialog id.
struct WechatAnswerKey {
  CefString msgId;
  int dialogId = 0;
  bool operator<(const WechatAnswerKey& other) const;
};

class CWechatMsgUploader : public CRequesterBase {
 public:
  // Messages per request: their answers stay well below the HTTP client's
  // answer buffer.
  static constexpr size_t kMaxBatchMsgs = 50;
  // Longest pause before a failed batch goes out again.
  static constexpr UINT kMaxResendPauseMs = 60 * 1000;

  explicit CWechatMsgUploader(IWechatPushOwner* owner, IAsyncHttpClient* client = nullptr);

  // An answer too long to be read whole that begins as a JSON object: the
  // service took the batch (its robot answers are lost). Other completions
  // as the base reads them.
  void OnRequestComplete(int id, const HttpResponse* response) override;

  // Queues copies; sends them at once unless a request is in flight or waits
  // for its resend. A message without its account's uin takes the owner's.
  // True when a request was started.
  bool Append(const std::vector<WechatMsg>& msgs);
  bool PushMessage(const WechatMsg& msg);
  // One request, while logged in, of the first pending messages that were
  // taken in for the same uin (at most kMaxBatchMsgs), under that uin; true
  // when it started.
  bool SendPending();
  // The batch unchanged; true when the request started, and the batch then
  // moved into the request (left as it was otherwise).
  bool SendBatch(WechatPushBatch& batch);
  // Nothing queued, in flight or waiting for its resend.
  bool IsIdle() const { return m_pending.empty() && m_inFlight.empty() && !m_waiting; }
  // A request is on the wire.
  bool IsInFlight() const { return !m_inFlight.empty(); }
  // Messages queued, in flight or waiting for their resend.
  size_t UndeliveredCount() const;
  // Hands out the messages not on the wire, oldest first: those of a batch
  // waiting for its resend, then those not yet part of a request.
  std::vector<WechatMsg> TakeUnsent();
  // Queues the messages ahead of those queued already; sends nothing.
  void Prepend(std::vector<WechatMsg> msgs);

 protected:
  void OnResponse(int requestId, bool ok, const Json::Value& answer) override;

 private:
  void HandleRobotAnswers(const Json::Value& answers, const WechatPushBatch& batch);
  void WaitAndResend(WechatPushBatch batch);
  void ResendWaiting();
  // After an answer: the next request, then the owner is told.
  void Settle();

  std::deque<WechatMsg> m_pending;                // not yet part of a request, in arrival order
  std::map<int, WechatPushBatch> m_inFlight;      // request id -> batch, at most one
  IWechatPushOwner* m_owner;                      // not owned
  std::optional<WechatPushBatch> m_waiting;       // failed, sent again when the pause ends
  CResendPause m_pause;
};
