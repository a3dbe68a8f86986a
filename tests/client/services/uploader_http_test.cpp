/*
 * Drives the text-count uploader through the real HTTP client against a loopback server on a
 * manual clock. CountingClient counts requests as they are handed over, and AnswerCounting counts
 * the answers the uploader receives. Failed answers are retried until a good one arrives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "services/TextCountUploader.h"
#include "support/loopback_service_fixture.h"

namespace {

using client_test::CountingClient;

// Registered with SecretWatch and used as the login's ticket, which every expected request target
// contains.
constexpr char kTicket[] = "Upl0adT1cket";

::testing::Environment* const kSecretWatch =
    ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch({kTicket}));

using CountingUploader = client_test::AnswerCounting<CTextCountUploader>;

// "text-count" leads to a loopback server.
class UploaderOverHttpTest : public client_test::LoopbackServiceTest {
 protected:
  UploaderOverHttpTest()
      : LoopbackServiceTest("text-count", "/count?unit_id=%d&ticket=%s&uid=%d&text_count=%d", kTicket) {}
};

TEST_F(UploaderOverHttpTest, TwoHtmlAnswersThenJsonMakeThreeRequests) {
  std::atomic<int> served{0};
  m_server.AnswerWith([&served](const test_support::RecordedRequest&) {
    test_support::ScriptedReply reply;
    // Answers 1 and 2 are 502 with an HTML body, and answer 3 is JSON with error_code 0.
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
    // The first retry waits 1000 ms and the second 2000 ms: 1999 ms starts nothing, and one more
    // millisecond starts request 3.
    win32::testing::AdvanceTime(1999);
    EXPECT_EQ(client.requests, 2);
    win32::testing::AdvanceTime(1);
    EXPECT_EQ(client.requests, 3);
    ASSERT_TRUE(answered(3));
    // Ten minutes pass with no new request, so the good answer scheduled no retry.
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
  // The uploader below has no client of its own, so it uses this one; StopClient in TearDown
  // clears the pointer again.
  CMainContext::GetInstance()->m_pHttpClient = m_http.get();
  {
    CountingUploader uploader;
    ASSERT_EQ(uploader.Upload(3), 1);
    EXPECT_TRUE(win32::testing::PumpUntil([&] { return uploader.answers == 1; }));
  }
  EXPECT_EQ(m_server.Requests().size(), 1u);
}

}  // namespace
