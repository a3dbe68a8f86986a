#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "SecretWatch.h"
#include "app/MainContext.h"
#include "services/HttpClient.h"
#include "services/ServiceUrls.h"
#include "wechat/WechatMsgUploader.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

constexpr char kTicket[] = "0utageT1cket";

::testing::Environment* const kSecretWatch =
    ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch({kTicket}));

// Counts what reaches the real client.
class CountingClient : public IAsyncHttpClient {
 public:
  explicit CountingClient(IAsyncHttpClient& real) : m_real(real) {}
  int Request(const HttpRequest& request, IEventReceiver* receiver) override {
    ++requests;
    return m_real.Request(request, receiver);
  }
  void CancelReceiver(IEventReceiver* receiver) override { m_real.CancelReceiver(receiver); }
  int requests = 0;

 private:
  IAsyncHttpClient& m_real;
};

class Owner : public IWechatPushOwner {
 public:
  CefString GetUin() const override { return "wx_self"; }
  void OnRobotReply(int, const CefString&, const CefString&, const CefString&) override {}
};

class CountingUploader : public CWechatMsgUploader {
 public:
  using CWechatMsgUploader::CWechatMsgUploader;
  int answers = 0;

 protected:
  void OnResponse(int id, bool ok, const Json::Value& answer) override {
    ++answers;
    CWechatMsgUploader::OnResponse(id, ok, answer);
  }
};

// The real HTTP client on the test's thread; "push-msg" leads to a loopback server.
class PushOverHttpTest : public ::testing::Test {
 protected:
  PushOverHttpTest() {
    test_support::ClearProxyEnvironment();
    m_folder.WriteFile("test.ini", "[url]\npush-msg=" + m_server.Url("/v1/api/wx_msg_push") + "\n");
    {
      win32::testing::ExecutablePathScope exe(m_folder.WPath("Client"));
      LoadUrlOverrides();
    }
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, kTicket);
  }
  ~PushOverHttpTest() override {
    CMainContext::DeleteInstance();
    LoadUrlOverrides();
  }
  void SetUp() override { ASSERT_EQ(m_http->Init(), 1); }
  void TearDown() override {
    m_http.reset();
    win32::testing::ResetWindowing();
  }

  win32::testing::ManualClockScope m_clock;
  test_support::LoopbackHttpServer m_server;
  win32::testing::TempDir m_folder;
  std::unique_ptr<CHttpClient> m_http = std::make_unique<CHttpClient>();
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
    Json::Value root;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(body.data(), body.data() + body.size(), &root, &errors)) << errors;
    for (const Json::Value& msg : root["msgs"]) received.push_back(msg["local_index"].asInt());
  }
  EXPECT_EQ(received, appended);
  EXPECT_LE(client.requests, 15);
  EXPECT_EQ(m_server.Requests().size(), static_cast<size_t>(client.requests));
}

}  // namespace
