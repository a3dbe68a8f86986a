#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "LoopbackHttpServer.h"
#include "SecretWatch.h"
#include "app/MainContext.h"
#include "services/HttpClient.h"
#include "services/ServiceUrls.h"
#include "services/TextCountUploader.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

constexpr char kTicket[] = "Upl0adT1cket";

::testing::Environment* const kSecretWatch =
    ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch({kTicket}));

// Counts what reaches the real client, at the moment it is handed over.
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

class CountingUploader : public CTextCountUploader {
 public:
  using CTextCountUploader::CTextCountUploader;
  int answers = 0;

 protected:
  void OnResponse(int id, bool ok, const Json::Value& answer) override {
    ++answers;
    CTextCountUploader::OnResponse(id, ok, answer);
  }
};

// The real HTTP client on the test's thread; "text-count" leads to a loopback server.
class UploaderOverHttpTest : public ::testing::Test {
 protected:
  UploaderOverHttpTest() {
    test_support::ClearProxyEnvironment();
    m_folder.WriteFile("test.ini",
                       "[url]\ntext-count=" + m_server.Url("/count?unit_id=%d&ticket=%s&uid=%d&text_count=%d\n"));
    {
      win32::testing::ExecutablePathScope exe(m_folder.WPath("Client"));
      LoadUrlOverrides();
    }
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, std::wstring(kTicket, kTicket + sizeof kTicket - 1));
  }
  ~UploaderOverHttpTest() override {
    CMainContext::DeleteInstance();
    LoadUrlOverrides();
  }
  void SetUp() override { ASSERT_EQ(m_http->Init(), 1); }
  void TearDown() override {
    CMainContext::GetInstance()->m_pHttpClient = nullptr;
    m_http.reset();
    win32::testing::ResetWindowing();
  }

  win32::testing::ManualClockScope m_clock;
  test_support::LoopbackHttpServer m_server;
  win32::testing::TempDir m_folder;
  std::unique_ptr<CHttpClient> m_http = std::make_unique<CHttpClient>();
};

TEST_F(UploaderOverHttpTest, TwoHtmlAnswersThenJsonMakeThreeRequests) {
  std::atomic<int> served{0};
  m_server.AnswerWith([&served](const test_support::RecordedRequest&) {
    test_support::ScriptedReply reply;
    reply.status = ++served <= 2 ? 502 : 200;
    reply.body = reply.status == 502 ? "<html><body>Bad Gateway</body></html>" : R"({"error_code":0})";
    return reply;
  });
  CountingClient client(*m_http);
  {
    CountingUploader uploader(&client);
    ASSERT_EQ(uploader.Upload(12), 1);
    const auto answered = [&uploader](int n) {
      return win32::testing::PumpUntil([&] { return uploader.answers == n; });
    };
    ASSERT_TRUE(answered(1));
    win32::testing::AdvanceTime(1000);
    EXPECT_EQ(client.requests, 2);
    ASSERT_TRUE(answered(2));
    win32::testing::AdvanceTime(1999);
    EXPECT_EQ(client.requests, 2);
    win32::testing::AdvanceTime(1);
    EXPECT_EQ(client.requests, 3);
    ASSERT_TRUE(answered(3));
    win32::testing::AdvanceTime(600000);
    EXPECT_EQ(client.requests, 3);
  }
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests)
    EXPECT_EQ(request.target, std::string("/count?unit_id=9&ticket=") + kTicket + "&uid=7&text_count=12");
}

TEST_F(UploaderOverHttpTest, WithoutAClientOfItsOwnTheContextsIsUsed) {
  m_server.AnswerOthers([] {
    test_support::ScriptedReply reply;
    reply.body = "{}";
    return reply;
  }());
  CMainContext::GetInstance()->m_pHttpClient = m_http.get();
  {
    CountingUploader uploader;
    ASSERT_EQ(uploader.Upload(3), 1);
    EXPECT_TRUE(win32::testing::PumpUntil([&] { return uploader.answers == 1; }));
  }
  EXPECT_EQ(m_server.Requests().size(), 1u);
}

}  // namespace
