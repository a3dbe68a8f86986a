#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
  void OnRobotReply(int, const CefString&, const CefString&, const CefString&) override {}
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
    const int outageRequests = client.requests;
    outage = false;
    for (int second = 0; second < 600 && client.requests < outageRequests + 2; ++second) {
      settle();
      win32::testing::AdvanceTime(1000);
    }
    settle();
    win32::testing::AdvanceTime(600000);
    settle();
  }
  ASSERT_EQ(appended.size(), 1000u);

  std::vector<int> received;
  for (const std::string& body : delivered) {
    const Json::Value root = client_test::ParseJsonText(body);
    for (const Json::Value& msg : root["msgs"]) received.push_back(msg["local_index"].asInt());
  }
  EXPECT_EQ(received, appended);
  EXPECT_LE(client.requests, 15);
  EXPECT_EQ(m_server.Requests().size(), static_cast<size_t>(client.requests));
}

}  // namespace
