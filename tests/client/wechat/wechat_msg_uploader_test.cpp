/*
 * Unit tests of CWechatMsgUploader, driven by FakeHttpClient and a manual clock. FakeHttpClient
 * records every request and delivers answers synchronously through Answer and AnswerLast, so each
 * answer's effect is visible on the next line, and AdvanceTime fires the resend timers. Only one
 * push is in flight at a time. Messages that arrive meanwhile queue and go out in arrival order,
 * in batches of at most 50 that share one uin. A JSON answer settles a batch, hands matching robot
 * answers to the owner and starts the next batch. Other answers resend the same body after a pause
 * that doubles up to one minute.
 */
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "app/MainContext.h"
#include "support/json_text.h"
#include "services/ResendPause.h"
#include "services/ServiceUrls.h"
#include "support/fake_http_client.h"
#include "wechat/WechatMsgUploader.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"

namespace {

using client_test::FakeHttpClient;

// The ticket goes into every push body and must never appear in a log.
constexpr char kTicket[] = "Pu5hT1cket";
constexpr char kUin[] = "wx_self";

// One OnRobotReply call, with uin being the account of the answered message rather than the
// owner's current one.
struct Reply {
  std::string uin;  // of the answered message
  int dialogId;
  std::string userName;
  std::string answer;
  std::string json;
};

// GetUin returns the public uin field, so a test can switch the owner's account between pushes.
class RecordingOwner : public IWechatPushOwner {
 public:
  CefString GetUin() const override { return uin; }
  void OnRobotReply(const CefString& msgUin, int dialogId, const CefString& userName, const CefString& answer,
                    const CefString& replyJson) override {
    replies.push_back({msgUin.ToString(), dialogId, userName.ToString(), answer.ToString(), replyJson.ToString()});
  }
  std::string uin = kUin;
  std::vector<Reply> replies;
};

// An owner whose account took work over: it holds pushes back, takes failed
// batches elsewhere when told to, and counts the pushes that settled.
class HandingOwner : public RecordingOwner {
 public:
  bool IsPushHeldBack() const override { return held_back; }
  // With hand_on set, the owner takes the failed batch and empties the vector, which means the
  // uploader must not resend it; returning false leaves the batch for the normal resend.
  bool HandOnFailedBatch(std::vector<WechatMsg>& msgs) override {
    if (!hand_on) return false;
    handed.insert(handed.end(), msgs.begin(), msgs.end());
    msgs.clear();
    return true;
  }
  void OnPushSettled() override { ++settled; }

  bool held_back = false;
  bool hand_on = false;
  std::vector<WechatMsg> handed;
  int settled = 0;
};

// Both calls keep uid 7 and unit 9; only the ticket differs, and an empty ticket stops pushes.
void LogIn() { CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, kTicket); }
void LogOut() { CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L""); }

// An incoming text of a single chat.
WechatMsg Text(const std::string& msgId, const std::string& content, int dialogId = 5) {
  WechatMsg msg;
  msg.MsgId = msgId;
  msg.MsgType = "text";
  msg.MsgContent = content;
  msg.dialogId = dialogId;
  msg.userId = "u1";
  msg.FromUserName = "@friend";
  msg.ToUserName = "@self";
  msg.CreateTime = 1700000000;
  msg.robotAns = 1;
  return msg;
}

using client_test::ParseJsonText;

// The local indexes of a request body, in order.
std::vector<int> LocalIndexes(const std::string& body) {
  std::vector<int> indexes;
  const Json::Value root = ParseJsonText(body);
  for (const Json::Value& msg : root["msgs"]) indexes.push_back(msg["local_index"].asInt());
  return indexes;
}

std::vector<int> LocalIndexes(const std::vector<WechatMsg>& msgs) {
  std::vector<int> indexes;
  for (const WechatMsg& msg : msgs) indexes.push_back(msg.localIndex);
  return indexes;
}

// A JSON text of the value.
std::string Quote(const std::string& text) { return Json::writeString(Json::StreamWriterBuilder(), Json::Value(text)); }

// One robot-answer element; dialogId as it goes on the wire.
std::string Element(const std::string& msgId, const std::string& dialogId, const std::string& ans) {
  return R"({"client_msg_id":)" + Quote(msgId) + R"(,"dialog_id":)" + dialogId + R"(,"ans":)" + Quote(ans) + "}";
}
std::string Answers(const std::string& elements) { return R"({"error_code":0,"robot_answers":[)" + elements + "]}"; }

// A robot answer that the reply rules type into the chat in reply mode 0.
const std::string kTypedAns = R"({"error_code":0,"data":{"state":1,"answers":["A"]}})";

// Every test starts logged in with reply mode 0.
class WechatMsgUploaderTest : public ::testing::Test {
 protected:
  WechatMsgUploaderTest() {
    LogIn();
    CMainContext::GetInstance()->SetReplyMode(0);
  }
  // The uploader is destroyed before the main context is deleted, because it reads login and reply
  // settings from that context.
  ~WechatMsgUploaderTest() override {
    m_uploader.reset();
    CMainContext::DeleteInstance();
    win32::testing::ResetWindowing();
  }

  size_t Sent() const { return m_client.sent.size(); }
  const std::string& Body(size_t i) const { return m_client.sent.at(i).request.post; }
  const std::string& LastBody() const { return m_client.sent.back().request.post; }

  win32::testing::ManualClockScope m_clock;
  FakeHttpClient m_client;
  RecordingOwner m_owner;
  std::unique_ptr<CWechatMsgUploader> m_uploader = std::make_unique<CWechatMsgUploader>(&m_owner, &m_client);
};

// The text of the test messages: quotes, a character that is not ASCII.
const std::string kText = "hi \"you\" \xe4\xb8\xad";
// The UTF-8 character appears unescaped and the quotes escaped, byte for byte as the uploader
// writes it.
const std::string kTextElem = R"({"MsgContent":{"Text":"hi \"you\" )" "\xe4\xb8\xad" R"("},"MsgType":"TIMTextElem"})";

// Each case modifies a text message and expects the exact body bytes. Keys are in alphabetical
// order. "robot_question" appears only when non-empty, and the login fields and wx_uin follow
// "msgs".
TEST_F(WechatMsgUploaderTest, BodiesAreWrittenByteExactPerContentKind) {
  const struct {
    const char* name;
    std::function<void(WechatMsg&)> change;
    std::string content;  // the element of "content"
    std::string from_user;
    std::string group_nick;
    std::string question;  // "robot_question", none when empty
    int mark;
    int robot_ans;
  } cases[] = {
      {"text", [](WechatMsg&) {}, kTextElem, "u1", "", "", 0, 1},
      {"picture",
       [](WechatMsg& m) {
         m.MsgType = "img";
         m.MsgContent = "https://files.example/p.png";
       },
       R"({"MsgContent":{"ImageInfoArray":[{"URL":"https://files.example/p.png","height":0,"size":1024,"width":0}]},)"
       R"("MsgType":"TIMImageElem"})", "u1", "", "", 0, 1},
      {"voice with a query, length 7",
       [](WechatMsg& m) {
         m.MsgType = "voice";
         m.MsgContent = "https://files.example/v.mp3?k=1";
         m.VoiceLength = 7;
       },
       R"({"MsgContent":{"Data":"https://files.example/v.mp3?k=1&voice_len=7","Desc":"voice"},"MsgType":"TIMCustomElem"})", "u1", "", "", 0, 1},
      {"voice without a query, length 7",
       [](WechatMsg& m) {
         m.MsgType = "voice";
         m.MsgContent = "https://files.example/v.mp3";
         m.VoiceLength = 7;
       },
       R"({"MsgContent":{"Data":"https://files.example/v.mp3?&voice_len=7","Desc":"voice"},"MsgType":"TIMCustomElem"})", "u1", "", "", 0, 1},
      {"voice, length 0",
       [](WechatMsg& m) {
         m.MsgType = "voice";
         m.MsgContent = "https://files.example/v.mp3";
       },
       R"({"MsgContent":{"Data":"https://files.example/v.mp3","Desc":"voice"},"MsgType":"TIMCustomElem"})", "u1", "", "", 0, 1},
      {"voice, negative length",
       [](WechatMsg& m) {
         m.MsgType = "voice";
         m.MsgContent = "https://files.example/v.mp3";
         m.VoiceLength = -1;
       },
       R"({"MsgContent":{"Data":"https://files.example/v.mp3","Desc":"voice"},"MsgType":"TIMCustomElem"})", "u1", "", "", 0, 1},
      {"file data as a string",
       [](WechatMsg& m) {
         m.MsgType = "file";
         m.MsgContent = "https://files.example/a.pdf";
         m.FileName = "a \xc3\xa9.pdf";
         m.FileSize = 2048;
       },
       R"({"MsgContent":{"Data":"{\"file_name\":\"a )" "\xc3\xa9" R"(.pdf\",\"size\":2048,)"
       R"(\"url\":\"https://files.example/a.pdf\"}","Desc":"file"},"MsgType":"TIMCustomElem"})", "u1", "", "", 0, 1},
      {"other type", [](WechatMsg& m) { m.MsgType = "video"; }, "{}", "u1", "", "", 0, 1},
      {"type compared with case", [](WechatMsg& m) { m.MsgType = "Text"; }, "{}", "u1", "", "", 0, 1},
      {"group mention with a question",
       [](WechatMsg& m) {
         m.IsChatRoom = true;
         m.GroupNick = "Ann";
         m.isAit = true;
         m.exAitMsg = "price?";
       },
       kTextElem, "u1", "Ann", "price?", 0, 1},
      {"group mention with an empty question",
       [](WechatMsg& m) {
         m.IsChatRoom = true;
         m.GroupNick = "Ann";
         m.isAit = true;
       },
       kTextElem, "u1", "Ann", "", 0, 1},
      {"question without a mention",
       [](WechatMsg& m) {
         m.IsChatRoom = true;
         m.exAitMsg = "price?";
       },
       kTextElem, "u1", "", "", 0, 1},
      {"group nick of a single chat", [](WechatMsg& m) { m.GroupNick = "Ann"; }, kTextElem, "u1", "", "", 0, 1},
      {"own message",
       [](WechatMsg& m) {
         m.IsSend = true;
         m.robotAns = 0;
         m.mark = REPLY_MARK_AUTO_ANSWER;
       },
       kTextElem, kUin, "", "", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    CWechatMsgUploader uploader(&m_owner, &client);
    WechatMsg msg = Text("m1", kText);
    c.change(msg);
    // PushMessage returns true only when it started a request.
    ASSERT_TRUE(uploader.PushMessage(msg));
    ASSERT_EQ(client.sent.size(), 1u);
    std::string object = R"({"client_msg_id":"m1","content":[)" + c.content + R"(],"dialog_id":5,"from_user":")" +
                         c.from_user + R"(","group_nick":")" + c.group_nick +
                         R"(","local_index":)" + std::to_string(msg.localIndex) + R"(,"mark":)" +
                         std::to_string(c.mark) + R"(,"robot_ans":)" + std::to_string(c.robot_ans) + ",";
    // robot_question sits between robot_ans and ts, and is present only in the cases that set it.
    if (!c.question.empty()) object += R"("robot_question":")" + c.question + "\",";
    object += R"("ts":1700000000})";
    EXPECT_EQ(client.sent[0].request.post,
              R"({"msgs":[)" + object + R"(],"ticket":"Pu5hT1cket","uid":7,"unit_id":9,"wx_uin":"wx_self"})");
    EXPECT_EQ(client.sent[0].request.url, GetMsgPushUrl());
    EXPECT_EQ(client.sent[0].request.type, REQUEST_JSON_POST);
    // Timeout 0 and the JSON POST type are expected for every push.
    EXPECT_EQ(client.sent[0].request.timeout, 0);
  }
}

// Only the first Append starts a request and returns true; the next two queue, and after the
// answer all three queued messages go out as one batch.
TEST_F(WechatMsgUploaderTest, MessagesQueuedDuringARequestGoOutTogetherInArrivalOrder) {
  const std::vector<WechatMsg> first = {Text("m1", "a")};
  const std::vector<WechatMsg> second = {Text("m2", "b")};
  const std::vector<WechatMsg> third = {Text("m3", "c"), Text("m4", "d")};
  EXPECT_TRUE(m_uploader->Append(first));
  EXPECT_FALSE(m_uploader->Append(second));
  EXPECT_FALSE(m_uploader->Append(third));
  ASSERT_EQ(Sent(), 1u);
  EXPECT_EQ(LocalIndexes(Body(0)), LocalIndexes(first));
  m_client.AnswerLast(0, R"({"error_code":0})");
  ASSERT_EQ(Sent(), 2u);
  EXPECT_EQ(LocalIndexes(Body(1)), (std::vector<int>{second[0].localIndex, third[0].localIndex, third[1].localIndex}));
  m_client.AnswerLast(0, R"({"error_code":0})");
  // With the queue empty an answer starts no request.
  EXPECT_EQ(Sent(), 2u);  // nothing left
}

// The owner's account changes while messages wait: each push carries the
// messages of one uin under that uin, and each answer names it.
TEST_F(WechatMsgUploaderTest, APushCarriesOnlyMessagesOfOneUinUnderThatUin) {
  // m1 and m2 go out under kUin. The owner then switches to "other". The agent's own m3 goes under
  // the new uin, while m4 carries accountUin kUin and so is pushed separately even though it was
  // appended together with m3.
  m_uploader->Append({Text("m1", "a")});
  m_uploader->Append({Text("m2", "b")});
  m_owner.uin = "other";
  WechatMsg own = Text("m3", "c");
  own.IsSend = true;
  own.robotAns = 0;
  WechatMsg takenOver = Text("m4", "d");
  takenOver.accountUin = kUin;
  m_uploader->Append({own, takenOver});
  // Each push answered in turn; the agent's own m3 gets no robot answer.
  for (size_t i = 0; i < 4 && Sent() > i; ++i)
    m_client.Answer(m_client.sent[i].id, 0,
                    i == 2 ? R"({"error_code":0})" : Answers(Element("m" + std::to_string(i + 1), "5", kTypedAns)));

  const struct {
    std::string uin;
    std::vector<std::string> ids;
  } pushes[] = {{kUin, {"m1"}}, {kUin, {"m2"}}, {"other", {"m3"}}, {kUin, {"m4"}}};
  ASSERT_EQ(Sent(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Json::Value body = ParseJsonText(Body(i));
    EXPECT_EQ(body["wx_uin"].asString(), pushes[i].uin) << i;
    std::vector<std::string> ids;
    for (const Json::Value& msg : body["msgs"]) ids.push_back(msg["client_msg_id"].asString());
    EXPECT_EQ(ids, pushes[i].ids) << i;
  }
  // The agent's own message takes the owner's current uin as from_user.
  EXPECT_EQ(ParseJsonText(Body(2))["msgs"][0]["from_user"].asString(), "other");
  std::vector<std::string> answered;
  for (const Reply& reply : m_owner.replies) answered.push_back(reply.uin);
  // All three replies name kUin, the uin of the push they answered.
  EXPECT_EQ(answered, (std::vector<std::string>{kUin, kUin, kUin}));
}

TEST_F(WechatMsgUploaderTest, NothingGoesOutWithoutMessagesOrLogin) {
  // An empty Append with nothing queued starts nothing and returns false.
  EXPECT_FALSE(m_uploader->Append({}));
  EXPECT_EQ(Sent(), 0u);

  LogOut();
  const WechatMsg msg = Text("m1", "a");
  // Logged out, the message is kept but nothing is sent, and SendPending also fails.
  EXPECT_FALSE(m_uploader->PushMessage(msg));
  EXPECT_FALSE(m_uploader->SendPending());
  EXPECT_EQ(Sent(), 0u);
  LogIn();
  // After login an empty Append sends the message kept while logged out.
  EXPECT_TRUE(m_uploader->Append({}));  // the kept message goes out with the next call
  ASSERT_EQ(Sent(), 1u);
  EXPECT_EQ(LocalIndexes(Body(0)), (std::vector<int>{msg.localIndex}));

  m_client.refuse = true;  // a request that does not start keeps the messages
  EXPECT_FALSE(m_uploader->Append({}));
  m_client.AnswerLast(0, "{}");
  m_client.refuse = false;
  const WechatMsg next = Text("m2", "b");
  EXPECT_TRUE(m_uploader->PushMessage(next));
  EXPECT_EQ(Sent(), 2u);
}

// Each failure kind is an HTML page, an empty body, a cut answer (code 1) or a failed transfer
// (code 2). Each makes the same body go out again after 1000, 2000 and then 4000 ms, each pause
// checked one millisecond early and then exactly at its end.
TEST_F(WechatMsgUploaderTest, ABatchWithoutJsonAnswerGoesOutAgainAfterAGrowingPause) {
  const struct {
    const char* name;
    int code;
    std::string body;
  } failures[] = {
      {"HTML page", 0, "<html><body>503 Service Unavailable</body></html>"},
      {"empty body", 0, ""},
      {"error page too long to read", 1, "<html><body>" + std::string(102399, 'x')},
      {"transfer failed", 2, ""},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    FakeHttpClient client;
    CWechatMsgUploader uploader(&m_owner, &client);
    uploader.Append({Text("m1", "a"), Text("m2", "b")});
    const std::string body = client.sent[0].request.post;
    const WechatMsg late = Text("m3", "c");
    for (uint64_t pause : {1000, 2000, 4000}) {
      SCOPED_TRACE(pause);
      const size_t before = client.sent.size();
      client.AnswerLast(f.code, f.body);
      // The same late message is pushed three times, once per pause, so the next batch holds three
      // copies of its index.
      EXPECT_FALSE(uploader.PushMessage(late));  // the waiting batch counts as in flight
      win32::testing::AdvanceTime(pause - 1);
      EXPECT_EQ(client.sent.size(), before);
      win32::testing::AdvanceTime(1);
      ASSERT_EQ(client.sent.size(), before + 1);
      EXPECT_EQ(client.sent.back().request.post, body);
      EXPECT_EQ(client.sent.back().request.url, GetMsgPushUrl());
    }
    // A JSON answer sends what waited and starts the pauses over.
    client.AnswerLast(0, R"({"error_code":0})");
    // Five requests: the first, three resends, and the batch that had waited.
    ASSERT_EQ(client.sent.size(), 5u);
    EXPECT_EQ(LocalIndexes(client.sent.back().request.post), (std::vector<int>{late.localIndex, late.localIndex,
                                                                               late.localIndex}));
    client.AnswerLast(f.code, f.body);
    // A new failure waits 1000 ms again, because the delivery reset the pauses.
    win32::testing::AdvanceTime(1000);
    EXPECT_EQ(client.sent.size(), 6u);
    EXPECT_TRUE(m_owner.replies.empty());
  }
}

// While the owner holds pushes back nothing starts, not even the resend of
// a batch whose pause ended; the next Append sends the same batch. A failed
// batch the owner hands on is not sent again here. Every answer settles.
TEST_F(WechatMsgUploaderTest, AHeldBackPusherStartsNothingAndAHandedOnBatchStaysGone) {
  HandingOwner owner;
  CWechatMsgUploader uploader(&owner, &m_client);
  owner.held_back = true;
  // Held back, the message only queues.
  EXPECT_FALSE(uploader.Append({Text("m1", "a")}));
  EXPECT_EQ(Sent(), 0u);
  owner.held_back = false;
  EXPECT_TRUE(uploader.Append({}));
  const std::string body = LastBody();
  m_client.AnswerLast(2, "");
  // A failed answer still counts as settled.
  EXPECT_EQ(owner.settled, 1);
  owner.held_back = true;
  // The pause ends while held back, yet the resend does not start.
  win32::testing::AdvanceTime(CResendPause::kFirstPauseMs);
  EXPECT_FALSE(uploader.Append({Text("m2", "b")}));
  EXPECT_EQ(Sent(), 1u) << "resent while held back";
  owner.held_back = false;
  uploader.Append({});
  ASSERT_EQ(Sent(), 2u);
  // The first request after release is the old batch's resend; m2 waits behind it.
  EXPECT_EQ(LastBody(), body);

  // Handed on: the batch leaves this pusher for good; its queue goes with
  // the next Append.
  owner.hand_on = true;
  // With hand_on the failure goes to the owner, and the uploader is left holding only m2 and
  // nothing in flight.
  m_client.AnswerLast(2, "");
  EXPECT_EQ(LocalIndexes(owner.handed), LocalIndexes(body));
  EXPECT_EQ(owner.settled, 2);
  EXPECT_FALSE(uploader.IsInFlight());
  ASSERT_EQ(uploader.UndeliveredCount(), 1u);  // m2
  // Even the longest pause starts no resend of a handed-on batch.
  win32::testing::AdvanceTime(CWechatMsgUploader::kMaxResendPauseMs);
  EXPECT_EQ(Sent(), 2u);
  EXPECT_TRUE(uploader.Append({}));
  m_client.AnswerLast(0, R"({"error_code":0})");
  EXPECT_TRUE(uploader.IsIdle());
  EXPECT_EQ(owner.settled, 3);
}

// After an outage of any length the relay resumes within a minute.
TEST_F(WechatMsgUploaderTest, ThePauseDoublesUpToOneMinuteAndStartsOverAfterADelivery) {
  // The pauses run 1, 2, 4, 8, 16 and 32 s, then stay at the 60 s cap however long failures last.
  m_uploader->PushMessage(Text("m1", "a"));
  for (uint64_t pause : {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}) {
    SCOPED_TRACE(pause);
    const size_t before = Sent();
    m_client.AnswerLast(2, "");
    win32::testing::AdvanceTime(pause - 1);
    EXPECT_EQ(Sent(), before);
    win32::testing::AdvanceTime(1);
    EXPECT_EQ(Sent(), before + 1);
  }
  m_client.AnswerLast(0, R"({"error_code":0})");
  m_uploader->PushMessage(Text("m2", "b"));
  m_client.AnswerLast(2, "");
  win32::testing::AdvanceTime(1000);
  EXPECT_EQ(LocalIndexes(LastBody()).size(), 1u);
  // Twelve requests: m1, nine resends, m2 and one resend of m2 after the pause has started over at
  // 1000 ms.
  EXPECT_EQ(Sent(), 12u);
}

// 120 messages at once: requests of 50, 50 and 20 in arrival order, each
// after the answer of the one before; later messages queue behind them.
TEST_F(WechatMsgUploaderTest, APushCarriesAtMostFiftyMessagesInArrivalOrder) {
  // 120 messages plus the late one make 121, split into 50, 50 and 21.
  std::vector<WechatMsg> burst;
  for (int i = 0; i < 120; ++i) burst.push_back(Text("m" + std::to_string(i), "t"));
  const WechatMsg late = Text("late", "t");
  EXPECT_TRUE(m_uploader->Append(burst));
  EXPECT_FALSE(m_uploader->PushMessage(late));
  ASSERT_EQ(Sent(), 1u);
  std::vector<int> expected = LocalIndexes(burst);
  expected.push_back(late.localIndex);
  const std::vector<size_t> sizes = {50, 50, 21};
  size_t at = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(i);
    // Each batch takes two requests, the failed one and its resend, so batch i begins at request
    // 2i+1.
    ASSERT_EQ(Sent(), 2 * i + 1);  // one request in flight
    EXPECT_EQ(LocalIndexes(LastBody()), std::vector<int>(expected.begin() + at, expected.begin() + at + sizes[i]));
    at += sizes[i];
    // A failed request goes out again whole before the next one.
    m_client.AnswerLast(2, "");
    win32::testing::AdvanceTime(1000);
    ASSERT_EQ(Sent(), 2 * i + 2);
    EXPECT_EQ(LastBody(), Body(2 * i));
    m_client.AnswerLast(0, R"({"error_code":0})");
  }
  EXPECT_EQ(Sent(), 2 * sizes.size());
}

// An answer too long to be read whole: when its kept beginning is a JSON
// object the service took the batch; the next batch goes at once, the lost
// robot answers leave one ERROR record. Any other cut answer is resent.
TEST_F(WechatMsgUploaderTest, AnAnswerTooLongToReadIsADeliveryWhenItBeginsAsAJsonObject) {
  // Cut answers (code 1) count as a delivery only when the kept text, after leading white space,
  // begins an object with a quoted member. A list, an HTML page, a bare brace or nothing kept
  // leads to a resend.
  const std::string answers = Answers(std::string(1, '{') + R"("client_msg_id":"m0","dialog_id":5,"ans":")" +
                                      std::string(102300, 'x'));
  const struct {
    const char* name;
    std::string kept;
    bool delivered;
  } cases[] = {
      {"robot answers", answers, true},
      {"white space first", " \r\n\t{\"error_code\":0,\"x\":\"" + std::string(102300, 'x'), true},
      {"proxy error page", "<html><head><title>502</title></head><body>" + std::string(102300, 'x'), false},
      {"a JSON list", "[{\"error_code\":0," + std::string(102300, 'x'), false},
      {"a brace without a member", "{" + std::string(102300, 'x'), false},
      {"nothing kept", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    RecordingOwner owner;
    CWechatMsgUploader uploader(&owner, &client);
    std::vector<WechatMsg> burst;
    for (int i = 0; i < 60; ++i) burst.push_back(Text("m" + std::to_string(i), "t"));
    uploader.Append(burst);
    const std::string first = client.sent[0].request.post;
    test_support::LogCapture log;
    client.AnswerLast(1, c.kept);
    if (c.delivered) {
      ASSERT_EQ(client.sent.size(), 2u);
      const std::vector<int> all = LocalIndexes(burst);
      // Delivered: the second request holds messages 50 to 59 and goes out at once.
      EXPECT_EQ(LocalIndexes(client.sent[1].request.post), std::vector<int>(all.begin() + 50, all.end()));
      const auto errors = log.Find(google::GLOG_ERROR, "");
      ASSERT_EQ(errors.size(), 1u);
      // The ERROR record names the 50 messages of the delivered batch.
      EXPECT_EQ(errors[0].message, "Message push answer too long to read, robot answers of 50 messages dropped");
      client.AnswerLast(0, R"({"error_code":0})");
      win32::testing::AdvanceTime(600000);
      EXPECT_EQ(client.sent.size(), 2u);  // never sent again
    } else {
      // Not delivered: nothing is sent until the first pause ends, and then the same body goes
      // out.
      EXPECT_EQ(client.sent.size(), 1u);
      win32::testing::AdvanceTime(1000);
      ASSERT_EQ(client.sent.size(), 2u);
      EXPECT_EQ(client.sent[1].request.post, first);
    }
    EXPECT_TRUE(owner.replies.empty());
  }
}

TEST_F(WechatMsgUploaderTest, AResendThatDoesNotStartIsTriedAtTheNextPause) {
  m_uploader->PushMessage(Text("m1", "a"));
  const std::string body = LastBody();
  // The non-JSON answer starts the first pause. The resend at 1000 ms is refused, and that refused
  // attempt counts, so the next pause is 2000 ms and ends at 3000 ms.
  m_client.AnswerLast(0, "<html></html>");
  m_client.refuse = true;
  win32::testing::AdvanceTime(1000);
  win32::testing::AdvanceTime(1000);
  m_client.refuse = false;
  EXPECT_EQ(Sent(), 1u);
  win32::testing::AdvanceTime(999);
  EXPECT_EQ(Sent(), 1u);
  win32::testing::AdvanceTime(1);  // the second pause, 2 s, ended
  ASSERT_EQ(Sent(), 2u);
  EXPECT_EQ(LastBody(), body);
  m_client.AnswerLast(0, R"({"error_code":0})");
  win32::testing::AdvanceTime(600000);
  EXPECT_EQ(Sent(), 2u);
}

struct ReplyCase {
  const char* name;
  std::string answer;  // the push answer
  std::vector<Reply> replies;
};

// m1 (dialog 5) and a group mention g1 (dialog 6) go out together, and m2 queues behind them. An
// answer reaches the owner only for an element whose client_msg_id is a string and whose dialog_id
// is an integer, matching one of those messages, and only when error_code is the integer 0. Single
// chats reply to FromUserName and group mentions to ToUserName.
TEST_F(WechatMsgUploaderTest, RobotAnswersAreTiedToTheirMessagesByIdAndDialog) {
  // In reply mode 0 the reply JSON has null data, with a trailing newline.
  const std::string typed = "\"data\":null,\"dialogId\":5}\n";
  const ReplyCase cases[] = {
      {"typed into a single chat", Answers(Element("m1", "5", kTypedAns)), {{kUin, 5, "@friend", "A", "{" + typed}}},
      {"group mention answered to the group", Answers(Element("g1", "6", kTypedAns)),
       {{kUin, 6, "@group", "A", "{\"data\":null,\"dialogId\":6}\n"}}},
      {"dialog id as text", Answers(Element("m1", "\"5\"", kTypedAns)), {}},
      {"dialog id 5.0", Answers(Element("m1", "5.0", kTypedAns)), {}},
      {"unknown message", Answers(Element("m9", "5", kTypedAns)), {}},
      {"other dialog", Answers(Element("m1", "4", kTypedAns)), {}},
      {"ans not a text", R"({"error_code":0,"robot_answers":[{"client_msg_id":"m1","dialog_id":5,"ans":{}}]})", {}},
      {"message id not a text", R"({"error_code":0,"robot_answers":[{"client_msg_id":1,"dialog_id":5,"ans":"{}"}]})",
       {}},
      {"elements of other kinds skipped", Answers("1,[],null,\"x\"," + Element("m1", "5", kTypedAns)),
       {{kUin, 5, "@friend", "A", "{" + typed}}},
      {"every element handled", Answers(Element("m1", "5", kTypedAns) + "," + Element("g1", "6", kTypedAns)),
       {{kUin, 5, "@friend", "A", "{" + typed}, {kUin, 6, "@group", "A", "{\"data\":null,\"dialogId\":6}\n"}}},
      {"answer with nothing to do", Answers(Element("m1", "5", R"({"error_code":0,"data":{"state":4}})")), {}},
      {"robot answers not an array", R"({"error_code":0,"robot_answers":{"0":{}}})", {}},
      {"robot answers empty", R"({"error_code":0,"robot_answers":[]})", {}},
      {"error code 1", R"({"error_code":1,"robot_answers":[)" + Element("m1", "5", kTypedAns) + "]}", {}},
      {"error code as text", R"({"error_code":"0","robot_answers":[)" + Element("m1", "5", kTypedAns) + "]}", {}},
      {"error code 0.5", R"({"error_code":0.5,"robot_answers":[)" + Element("m1", "5", kTypedAns) + "]}", {}},
      {"error code missing", R"({"robot_answers":[)" + Element("m1", "5", kTypedAns) + "]}", {}},
      {"array answer", "[" + Answers(Element("m1", "5", kTypedAns)) + "]", {}},
      {"null answer", "null", {}},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    RecordingOwner owner;
    CWechatMsgUploader uploader(&owner, &client);
    WechatMsg group = Text("g1", "b", 6);
    group.IsChatRoom = true;
    group.isAit = true;
    group.ToUserName = "@group";
    group.FromUserName = "@member";
    uploader.Append({Text("m1", "a"), group});
    const WechatMsg queued = Text("m2", "c");
    uploader.PushMessage(queued);
    client.AnswerLast(0, c.answer);
    ASSERT_EQ(owner.replies.size(), c.replies.size());
    for (size_t i = 0; i < c.replies.size(); ++i) {
      EXPECT_EQ(owner.replies[i].uin, c.replies[i].uin);
      EXPECT_EQ(owner.replies[i].dialogId, c.replies[i].dialogId);
      EXPECT_EQ(owner.replies[i].userName, c.replies[i].userName);
      EXPECT_EQ(owner.replies[i].answer, c.replies[i].answer);
      EXPECT_EQ(owner.replies[i].json, c.replies[i].json);
    }
    // Every JSON answer sends the next batch.
    ASSERT_EQ(client.sent.size(), 2u);
    EXPECT_EQ(LocalIndexes(client.sent[1].request.post), (std::vector<int>{queued.localIndex}));
  }
}

// Both messages share the key of m1 and dialog 5, and the answer goes to the later one.
TEST_F(WechatMsgUploaderTest, AnAnswerForTwoMessagesWithOneKeyGoesToTheLaterOne) {
  WechatMsg earlier = Text("m1", "a");
  WechatMsg later = Text("m1", "b");
  later.FromUserName = "@later";
  m_uploader->Append({earlier, later});
  m_client.AnswerLast(0, Answers(Element("m1", "5", kTypedAns)));
  ASSERT_EQ(m_owner.replies.size(), 1u);
  EXPECT_EQ(m_owner.replies[0].userName, "@later");
}

// Message ids compare by UTF-16 code unit. U+10000 is stored as surrogates starting D800, so it
// sorts before U+FF01 even though its code point is larger. Equal ids then compare by signed
// dialog, so -1 comes before 0. No key is less than itself.
TEST_F(WechatMsgUploaderTest, AnswerKeysOrderByUtf16MessageIdThenSignedDialog) {
  const WechatAnswerKey ordered[] = {
      {L"", 3},           {L"a", -1}, {L"a", 0}, {L"a", 2}, {L"b", -7},
      {L"\U00010000", 0},  // surrogates, D800 DC00
      {L"\uff01", 0},
  };
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ordered[i] < ordered[i + 1]);
    EXPECT_FALSE(ordered[i + 1] < ordered[i]);
    EXPECT_FALSE(ordered[i] < ordered[i]);
  }
}

// The reply JSON text is what jsoncpp's compact writer gives.
TEST_F(WechatMsgUploaderTest, HandedOutDataIsWrittenAsTheCompactWriterDoes) {
  const std::string datas[] = {
      R"({"state":1,"answers":["A"],"confident":false})",
      R"({"state":2,"recommand":["\u4f60 \"q\"","\ud83d\ude00"],"score":0.1,"big":12345678901234,"neg":-3})",
      R"({"state":1,"answers":["A"],/* a comment */"nested":{"b":[1,2.5e-7,true,null,{}],"a":[]}})",
  };
  // In reply mode 1 the answer text is empty and the raw data is handed on instead.
  CMainContext::GetInstance()->SetReplyMode(1);
  for (const std::string& data : datas) {
    SCOPED_TRACE(data);
    FakeHttpClient client;
    RecordingOwner owner;
    CWechatMsgUploader uploader(&owner, &client);
    uploader.PushMessage(Text("m1", "a"));
    client.AnswerLast(0, Answers(Element("m1", "5", R"({"error_code":0,"data":)" + data + "}")));
    ASSERT_EQ(owner.replies.size(), 1u);
    EXPECT_EQ(owner.replies[0].answer, "");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Value reply(Json::objectValue);
    reply["dialogId"] = 5;
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(data, reply["data"]));
    Json::FastWriter writer;
    // The expected JSON is an object holding dialogId 5 and the parsed data, written by
    // Json::FastWriter, so number formats, escapes, key order and the dropped comment all follow
    // jsoncpp.
    EXPECT_EQ(owner.replies[0].json, writer.write(reply));
#pragma GCC diagnostic pop
  }
}

TEST_F(WechatMsgUploaderTest, ARefusedBatchLeavesOneErrorRecordWithoutTicketOrTexts) {
  test_support::LogCapture log;
  m_uploader->Append({Text("m1", "secret text one"), Text("m2", "secret text two")});
  // error_code "E42" is JSON but not 0: the batch is refused, logged once with the quoted code and
  // the count, and not resent, so m3 goes out next.
  m_client.AnswerLast(0, R"({"error_code":"E42"})");
  m_uploader->PushMessage(Text("m3", "secret text three"));
  m_client.AnswerLast(0, R"({"error_code":0})");
  const auto errors = log.Find(google::GLOG_ERROR, "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Message push refused, error code \"E42\", 2 messages");
  // The file name, the ticket and the message texts are all checked across every captured line,
  // not only the ERROR record.
  EXPECT_EQ(errors[0].file, "WechatMsgUploader.cpp");
  EXPECT_EQ(log.AllText().find(kTicket), std::string::npos);
  EXPECT_EQ(log.AllText().find("secret text"), std::string::npos);
}

// The uploader is destroyed either with a request in flight or during a resend pause.
TEST_F(WechatMsgUploaderTest, ADestroyedUploaderGetsNoCallbackAndSendsNothingMore) {
  const struct {
    const char* name;
    bool in_pause;
  } cases[] = {{"during a request", false}, {"during a pause", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    RecordingOwner owner;
    auto uploader = std::make_unique<CWechatMsgUploader>(&owner, &client);
    uploader->PushMessage(Text("m1", "a"));
    if (c.in_pause) client.AnswerLast(2, "");
    uploader.reset();
    // After destruction the pending request has no receiver, so its later answer reaches no one.
    EXPECT_EQ(client.sent.back().receiver, nullptr);
    client.AnswerLast(0, Answers(Element("m1", "5", kTypedAns)));
    win32::testing::AdvanceTime(600000);
    // Advancing 600000 ms after destruction must start no resend.
    EXPECT_EQ(client.sent.size(), 1u);
    EXPECT_TRUE(owner.replies.empty());
  }
}

}  // namespace
