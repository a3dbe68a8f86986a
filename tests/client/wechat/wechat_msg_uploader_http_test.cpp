#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SecretPieces.h"
#include "base/HeldSecrets.h"
#include "support/json_text.h"
#include "support/loopback_service_fixture.h"
#include "wechat/WechatMsgUploader.h"

namespace {

using client_test::CountingClient;

constexpr char kTicket[] = "0utageT1cket";

::testing::Environment* const kSecretWatch =
    ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch({kTicket}));

class Owner : public IWechatPushOwner {
 public:
  CefString GetUin() const override { return "wx_self"; }
  void OnRobotReply(const CefString&, int, const CefString&, const CefString&, const CefString&) override {}
};

using CountingUploader = client_test::AnswerCounting<CWechatMsgUploader>;

// "push-msg" leads to a loopback server.
class PushOverHttpTest : public client_test::LoopbackServiceTest {
 protected:
  PushOverHttpTest() : LoopbackServiceTest("push-msg", "/v1/api/wx_msg_push", kTicket) {}
};

TEST_F(PushOverHttpTest, AnOutageDelaysEveryMessageButLosesAndRepeatsNoneAndCostsFewRequests) {
  std::atomic<bool> outage{true};
  std::mutex mutex;
  std::vector<std::string> delivered;  // bodies answered with JSON, in arrival order
  m_server.AnswerWith([&](const test_support::RecordedRequest& request) {
    test_support::ScriptedReply reply;
    if (outage) {
      reply.status = 503;
      reply.body = "<html><body><h1>503 Service Unavailable</h1></body></html>";
      reply.headers = {{"Content-Type", "text/html"}};
    } else {
      reply.body = R"({"error_code":0,"robot_answers":[]})";
      const std::lock_guard<std::mutex> lock(mutex);
      delivered.push_back(request.body);
    }
    return reply;
  });

  CountingClient client(*m_http);
  Owner owner;
  std::vector<int> appended;
  int outageRequests = 0;
  int resumedAfter = 0;  // seconds from the end of the outage to the first delivery
  {
    CountingUploader uploader(&owner, &client);
    const auto settle = [&] {
      ASSERT_TRUE(win32::testing::PumpUntil([&] { return uploader.answers == client.requests; }, 30000));
    };
    // 10 minutes of outage; a burst of 50 messages every 30 seconds.
    for (int second = 0; second < 600; ++second) {
      if (second % 30 == 0) {
        std::vector<WechatMsg> burst(50);
        for (WechatMsg& msg : burst) {
          msg.MsgType = "text";
          msg.MsgId = "m" + std::to_string(msg.localIndex);
          msg.MsgContent = "message " + std::to_string(msg.localIndex);
          msg.dialogId = 5;
          msg.robotAns = 1;
          appended.push_back(msg.localIndex);
        }
        uploader.Append(burst);
      }
      settle();
      win32::testing::AdvanceTime(1000);
    }
    // The failed batch waits behind pauses that stop growing at one minute.
    outageRequests = client.requests;
    outage = false;
    const auto deliveredCount = [&] {
      const std::lock_guard<std::mutex> lock(mutex);
      return delivered.size();
    };
    for (; resumedAfter <= 600 && deliveredCount() == 0; ++resumedAfter) {
      settle();
      win32::testing::AdvanceTime(1000);
    }
    // The rest goes out at once, batch after batch.
    settle();
    win32::testing::AdvanceTime(600000);
    settle();
  }
  ASSERT_EQ(appended.size(), 1000u);
  EXPECT_LE(outageRequests, 15);
  EXPECT_LE(resumedAfter, 60);

  std::vector<int> received;
  for (const std::string& body : delivered) {
    const Json::Value root = client_test::ParseJsonText(body);
    EXPECT_LE(root["msgs"].size(), 50u);
    for (const Json::Value& msg : root["msgs"]) received.push_back(msg["local_index"].asInt());
  }
  EXPECT_EQ(received, appended);
  // Not one request more than the batches of 50 need.
  EXPECT_EQ(client.requests, outageRequests + 20);
  EXPECT_EQ(m_server.Requests().size(), static_cast<size_t>(client.requests));
}

// An answer of more than the client's answer buffer that the service gave:
// the batch is delivered, never sent again, and the next one goes at once.
TEST_F(PushOverHttpTest, AnAnswerTooLongToReadDeliversItsBatch) {
  std::string elements;
  for (int i = 0; i < 500; ++i) {
    if (i) elements += ",";
    elements += R"({"client_msg_id":"m)" + std::to_string(i) + R"(","dialog_id":5,"ans":")" +
                std::string(220, 'a') + "\"}";
  }
  const std::string tooLong = R"({"error_code":0,"robot_answers":[)" + elements + "]}";
  ASSERT_GE(tooLong.size(), 102400u);
  std::atomic<int> pushes{0};
  m_server.AnswerWith([&](const test_support::RecordedRequest&) {
    return test_support::Reply(200, ++pushes == 1 ? tooLong : R"({"error_code":0})");
  });

  CountingClient client(*m_http);
  Owner owner;
  CountingUploader uploader(&owner, &client);
  std::vector<WechatMsg> msgs(60);
  for (WechatMsg& msg : msgs) {
    msg.MsgType = "text";
    msg.MsgId = "m" + std::to_string(msg.localIndex);
    msg.dialogId = 5;
  }
  uploader.Append(msgs);
  ASSERT_TRUE(win32::testing::PumpUntil([&] { return uploader.answers == 1; }, 30000));
  win32::testing::AdvanceTime(600000);
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(client.requests, 2);
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const Json::Value second = client_test::ParseJsonText(requests[1].body);
  ASSERT_EQ(second["msgs"].size(), 10u);
  EXPECT_EQ(second["msgs"][0]["local_index"].asInt(), msgs[50].localIndex);
}

// A chat text that carries the held ticket goes to the service as it is, and
// the logged push body shows no run of 8 of its letters and digits.
TEST_F(PushOverHttpTest, AChatTextCarryingTheHeldTicketIsMaskedInTheLoggedPushBody) {
  CHeldSecrets::Hold(kTicket);
  m_server.AnswerWith(
      [](const test_support::RecordedRequest&) { return test_support::Reply(200, R"({"error_code":0})"); });
  test_support::LogCapture records;
  CountingClient client(*m_http);
  Owner owner;
  CountingUploader uploader(&owner, &client);
  WechatMsg msg;
  msg.MsgType = "text";
  msg.MsgId = "m1";
  msg.MsgContent = std::string("my login code is ") + kTicket + ", keep it safe";
  msg.dialogId = 5;
  msg.robotAns = 1;
  uploader.Append({msg});
  ASSERT_TRUE(win32::testing::PumpUntil([&] { return uploader.answers == 1; }, 30000));

  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find(msg.MsgContent.ToString()), std::string::npos);
  int pushRecords = 0;
  for (const auto& record : records.Records()) {
    if (record.message.find("wx_msg_push") != std::string::npos && record.message.find("MsgContent") != std::string::npos)
      ++pushRecords;
    EXPECT_EQ(test_support::SurvivingAlnumRun(record.message, kTicket), "") << record.message;
  }
  EXPECT_EQ(pushRecords, 1);
}

}  // namespace
