/*
 * Drives the text-count, broadcast, channel-state and dialog-id requesters against FakeHttpClient
 * under a manual clock. Each test builds a Requesters bundle on a fake client, triggers sends,
 * then answers recorded requests by id or the last one and advances time to fire resends. Together
 * they pin when requests go out, the dialog request's JSON body, which answers count as delivered
 * or trigger a resend, and the doubling pause capped at five minutes. They also check that
 * destroyed requesters neither call back nor resend. Login lives in the CMainContext singleton,
 * which the fixture logs into and deletes afterwards.
 */
#include <gtest/gtest.h>
#include <json/reader.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainContext.h"
#include "services/BroadcastUploader.h"
#include "services/DialogIdRequester.h"
#include "services/ServiceUrls.h"
#include "services/TextCountUploader.h"
#include "services/ZELSetChannelState.h"
#include "support/fake_http_client.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"

namespace {

using client_test::FakeHttpClient;

class CountingDelegate : public CZELSetChannelState::Delegate {
 public:
  // Counts calls so the tests can tell that the callback fired once per batch, not once per
  // answer.
  void OnAllStatesSent() override { ++calls; }
  int calls = 0;
};

struct DialogResult {
  int requestId;
  int dialogId;
  CefString userId;
  bool operator==(const DialogResult& o) const {
    return requestId == o.requestId && dialogId == o.dialogId && userId == o.userId;
  }
};

// Prints the user id's length rather than its text.
void PrintTo(const DialogResult& r, std::ostream* os) {
  *os << "{" << r.requestId << ", " << r.dialogId << ", " << r.userId.size() << " characters}";
}

class RecordingReceiver : public IDialogIdReceiver {
 public:
  void OnDialogIdResult(int requestId, int dialogId, const CefString& userId) override {
    results.push_back({requestId, dialogId, userId});
  }
  std::vector<DialogResult> results;
};

// One requester of every kind on the fake client.
struct Requesters {
  explicit Requesters(IAsyncHttpClient* client)
      : text(client), broadcast(client), state(&delegate, client), dialog(&receiver, client) {}
  CountingDelegate delegate;
  RecordingReceiver receiver;
  CTextCountUploader text;
  CBroadcastUploader broadcast;
  CZELSetChannelState state;
  CDialogIdRequester dialog;
};

constexpr int kUid = 7;
constexpr int kUnitId = 9;
// '+', '&' and '=' force the ticket to be encoded; expected URLs are built with the same Format
// functions rather than written out.
const std::wstring kTicket = L"tk+&=";

void LogIn() { CMainContext::GetInstance()->SetLoginInfo(nullptr, kUid, kUnitId, kTicket); }
// Logged out means an empty ticket; the uid and unit id stay the same.
void LogOut() { CMainContext::GetInstance()->SetLoginInfo(nullptr, kUid, kUnitId, L""); }

int AskDialog(CDialogIdRequester& dialog) {
  // The nick holds a non-ASCII character, which the JSON body must carry as three UTF-8 bytes.
  return dialog.Request(L"Nick \u4e2d", L"remark", L"http://files.example/f.png", L"wx1", 2, L"City", L"Province");
}

class RequesterTest : public ::testing::Test {
 protected:
  RequesterTest() { LogIn(); }
  // Deletes the shared login singleton and resets windowing, which clears the timers behind the
  // resends.
  ~RequesterTest() override {
    CMainContext::DeleteInstance();
    win32::testing::ResetWindowing();
  }

  size_t SentCount() const { return m_client.sent.size(); }

  win32::testing::ManualClockScope m_clock;
  FakeHttpClient m_client;
};

struct ThresholdCase {
  const char* name;
  bool logged_in;
  std::function<int(Requesters&)> call;
  int expected;
  // An empty string means nothing is sent.
  std::string url;  // empty: nothing is sent
  HttpRequestType type;
};

// Counts and the broadcast time must be above zero, and 1 is the smallest value that goes out.
// Without a ticket nothing goes out. A refusal returns 0, and each case uses its own fake client
// so the sent list starts empty.
TEST_F(RequesterTest, RequestsGoOutOnlyWhileLoggedInAndAboveTheLimits) {
  const ThresholdCase cases[] = {
      {"text count 0", true, [](Requesters& r) { return r.text.Upload(0); }, 0, "", REQUEST_GET},
      {"negative text count", true, [](Requesters& r) { return r.text.Upload(-3); }, 0, "", REQUEST_GET},
      {"text count without ticket", false, [](Requesters& r) { return r.text.Upload(1); }, 0, "", REQUEST_GET},
      {"text count 1", true, [](Requesters& r) { return r.text.Upload(1); }, 1,
       FormatTextCountUrl(kUnitId, kTicket, kUid, 1), REQUEST_GET},
      {"broadcast to nobody", true, [](Requesters& r) { return r.broadcast.Upload(L"wx1", 1700000000, 0); }, 0, "",
       REQUEST_GET},
      {"broadcast at time 0", true, [](Requesters& r) { return r.broadcast.Upload(L"wx1", 0, 3); }, 0, "", REQUEST_GET},
      {"broadcast without ticket", false, [](Requesters& r) { return r.broadcast.Upload(L"wx1", 1700000000, 3); }, 0,
       "", REQUEST_GET},
      {"broadcast to 1 at time 1", true, [](Requesters& r) { return r.broadcast.Upload(L"wx1", 1, 1); }, 1,
       FormatBroadcastUrl(kUnitId, kTicket, kUid, L"wx1", 1, 1), REQUEST_GET},
      {"state without ticket", false, [](Requesters& r) { return r.state.SetState(L"wx1"); }, 0, "", REQUEST_GET},
      {"state", true, [](Requesters& r) { return r.state.SetState(L"wx1"); }, 1,
       FormatSetStateUrl(kUid, kUnitId, kTicket, L"wx1", 0), REQUEST_GET},
      {"dialog id without ticket", false, [](Requesters& r) { return AskDialog(r.dialog); }, 0, "", REQUEST_JSON_POST},
      {"dialog id", true, [](Requesters& r) { return AskDialog(r.dialog); }, 1, GetCreateDialogUrl(),
       REQUEST_JSON_POST},
  };
  for (const ThresholdCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    Requesters requesters(&client);
    if (c.logged_in) {
      LogIn();
    } else {
      LogOut();
    }
    EXPECT_EQ(c.call(requesters), c.expected);
    if (c.url.empty()) {
      EXPECT_TRUE(client.sent.empty());
    } else {
      ASSERT_EQ(client.sent.size(), 1u);
      EXPECT_EQ(client.sent[0].request.url, c.url);
      EXPECT_EQ(client.sent[0].request.type, c.type);
    }
  }
}

TEST_F(RequesterTest, DialogIdRequestCarriesLoginAndContactAsCompactJson) {
  Requesters r(&m_client);
  ASSERT_EQ(AskDialog(r.dialog), 1);
  const std::string& post = m_client.sent[0].request.post;
  // Compact JSON: no newlines and no space after a colon.
  EXPECT_EQ(post.find('\n'), std::string::npos) << post;
  EXPECT_EQ(post.find("\": "), std::string::npos) << post;
  Json::Value body;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  ASSERT_TRUE(reader->parse(post.data(), post.data() + post.size(), &body, &errors)) << errors;
  Json::Value expected(Json::objectValue);
  expected["uid"] = kUid;
  expected["unit_id"] = kUnitId;
  expected["ticket"] = "tk+&=";
  expected["from_user"]["nick"] = "Nick \xe4\xb8\xad";
  expected["from_user"]["remark"] = "remark";
  expected["from_user"]["faceurl"] = "http://files.example/f.png";
  expected["from_user"]["sex"] = 2;
  expected["from_user"]["city"] = "City";
  expected["from_user"]["province"] = "Province";
  expected["wx_uin"] = "wx1";
  EXPECT_EQ(body, expected) << post;
  // uid and sex must stay integers; Json::Value equality alone would not reject a double holding
  // the same number.
  EXPECT_TRUE(body["uid"].isInt() && body["from_user"]["sex"].isInt());
}

struct Answer {
  int code;
  std::string body;
};

// OnAllStatesSent fires once, after the last outstanding report is answered, whatever the order,
// the transfer code, the error code or the body.
TEST_F(RequesterTest, EveryStateReportAnsweredGivesOneOnAllStatesSent) {
  const struct {
    const char* name;
    int answered_first;  // 1 or 2
    Answer first;
    Answer second;
  } cases[] = {
      {"in order", 1, {0, "{\"error_code\":0}"}, {0, "{\"error_code\":0}"}},
      {"second first", 2, {0, "{\"error_code\":0}"}, {0, "{\"error_code\":0}"}},
      {"first failed", 1, {2, ""}, {0, "{\"error_code\":0}"}},
      {"last not JSON", 2, {0, "{\"error_code\":0}"}, {0, "<html>502</html>"}},
      {"both refused", 1, {0, "{\"error_code\":5}"}, {1, "{}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    Requesters r(&client);
    const int first = r.state.SetState(L"wx1");
    const int second = r.state.SetState(L"wx2");
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    client.Answer(c.answered_first == 1 ? first : second, c.first.code, c.first.body);
    EXPECT_EQ(r.delegate.calls, 0);
    client.Answer(c.answered_first == 1 ? second : first, c.second.code, c.second.body);
    EXPECT_EQ(r.delegate.calls, 1);
    win32::testing::AdvanceTime(600000);
    // Ten minutes on the clock without a resend shows that a failed state report is not retried.
    EXPECT_EQ(client.sent.size(), 2u);  // reports are never resent
  }
}

TEST_F(RequesterTest, AStateReportThatDidNotStartIsNotWaitedFor) {
  Requesters r(&m_client);
  m_client.refuse = true;
  // A report the client refused returns 0 and is not waited for, so answering the second one alone
  // completes the batch.
  EXPECT_EQ(r.state.SetState(L"wx1"), 0);
  m_client.refuse = false;
  const int id = r.state.SetState(L"wx2");
  ASSERT_NE(id, 0);
  m_client.Answer(id, 0, "{}");
  EXPECT_EQ(r.delegate.calls, 1);
}

TEST_F(RequesterTest, DialogAnswersGiveTheIdsOnlyWhenEveryMemberHasItsType) {
  const struct {
    const char* name;
    Answer answer;
    int dialog_id;
    std::wstring user_id;
  } cases[] = {
      {"ok", {0, R"({"error_code":0,"dialog_id":12,"user_id":"u1"})"}, 12, L"u1"},
      {"ok with other members", {0, R"({"user_id":"\u7528","x":[1],"dialog_id":-4,"error_code":0})"}, -4, L"\u7528"},
      {"error code 3", {0, R"({"error_code":3,"dialog_id":12,"user_id":"u1"})"}, 0, L""},
      {"error code missing", {0, R"({"dialog_id":12,"user_id":"u1"})"}, 0, L""},
      {"error code as text", {0, R"({"error_code":"0","dialog_id":12,"user_id":"u1"})"}, 0, L""},
      {"error code 0.0", {0, R"({"error_code":0.0,"dialog_id":12,"user_id":"u1"})"}, 0, L""},
      {"error code false", {0, R"({"error_code":false,"dialog_id":12,"user_id":"u1"})"}, 0, L""},
      {"dialog id 1.0", {0, R"({"error_code":0,"dialog_id":1.0,"user_id":"u1"})"}, 0, L""},
      {"dialog id as text", {0, R"({"error_code":0,"dialog_id":"12","user_id":"u1"})"}, 0, L""},
      {"dialog id beyond int", {0, R"({"error_code":0,"dialog_id":4294967296,"user_id":"u1"})"}, 0, L""},
      {"dialog id missing", {0, R"({"error_code":0,"user_id":"u1"})"}, 0, L""},
      {"user id a number", {0, R"({"error_code":0,"dialog_id":12,"user_id":5})"}, 0, L""},
      {"user id null", {0, R"({"error_code":0,"dialog_id":12,"user_id":null})"}, 0, L""},
      {"array root", {0, R"([{"error_code":0,"dialog_id":12,"user_id":"u1"}])"}, 0, L""},
      {"text root", {0, R"("u1")"}, 0, L""},
      {"not JSON", {0, "<html><body>502 Bad Gateway</body></html>"}, 0, L""},
      {"empty body", {0, ""}, 0, L""},
      {"nested too deep", {0, std::string(100000, '[')}, 0, L""},
      {"answer too long", {1, R"({"error_code":0,"dialog_id":12,"user_id":"u1"})"}, 0, L""},
      {"transfer failed", {2, ""}, 0, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    Requesters r(&client);
    AskDialog(r.dialog);  // left unanswered: the result names the request it answers
    const int id = AskDialog(r.dialog);
    // Every case, failures included, produces exactly one result; failures carry dialog id 0 and
    // an empty user id.
    client.Answer(id, c.answer.code, c.answer.body);
    ASSERT_EQ(r.receiver.results.size(), 1u);
    EXPECT_EQ(r.receiver.results[0], (DialogResult{id, c.dialog_id, c.user_id}));
  }
}

// Both uploaders resend the same way; each case runs on both.
std::vector<std::pair<const char*, std::function<int(Requesters&)>>> UploaderKinds() {
  return {{"text count", [](Requesters& r) { return r.text.Upload(5); }},
          {"broadcast", [](Requesters& r) { return r.broadcast.Upload(L"wx1", 1700000000, 3); }}};
}

// A body that is not JSON, or transport code 1 or 2, causes one resend of the same GET after a
// 1000 ms pause. Any JSON, even an error or an array, counts as delivered, and ten more minutes
// send nothing further.
TEST_F(RequesterTest, AnUploadWithoutJsonAnswerIsSentAgainAfterThePause) {
  const struct {
    const char* name;
    Answer answer;
    bool resent;
  } cases[] = {
      {"HTML page", {0, "<html>404</html>"}, true},
      {"empty body", {0, ""}, true},
      {"answer too long", {1, "{}"}, true},
      {"transfer failed", {2, ""}, true},
      {"JSON error", {0, R"({"error_code":1})"}, false},
      {"JSON array", {0, "[]"}, false},
      {"JSON ok", {0, R"({"error_code":0})"}, false},
  };
  for (const auto& kind : UploaderKinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.first) + ", " + c.name);
      FakeHttpClient client;
      Requesters r(&client);
      ASSERT_EQ(kind.second(r), 1);
      client.AnswerLast(c.answer.code, c.answer.body);
      win32::testing::AdvanceTime(999);
      EXPECT_EQ(client.sent.size(), 1u);
      win32::testing::AdvanceTime(1);
      ASSERT_EQ(client.sent.size(), c.resent ? 2u : 1u);
      EXPECT_EQ(client.sent.back().request.url, client.sent.front().request.url);
      EXPECT_EQ(client.sent.back().request.type, REQUEST_GET);
      if (c.resent) client.AnswerLast(0, "{}");
      win32::testing::AdvanceTime(600000);
      EXPECT_EQ(client.sent.size(), c.resent ? 2u : 1u);
    }
  }
}

TEST_F(RequesterTest, ThePauseDoublesUpToFiveMinutesAndStartsAgainAfterADelivery) {
  Requesters r(&m_client);
  ASSERT_EQ(r.text.Upload(5), 1);
  // The pause starts at 1000 ms and doubles each time. After 256000, 512000 would exceed the cap,
  // so it stays at 300000.
  for (uint64_t pause : {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000}) {
    SCOPED_TRACE(pause);
    const size_t before = SentCount();
    m_client.AnswerLast(0, "<html></html>");
    win32::testing::AdvanceTime(pause - 1);
    EXPECT_EQ(SentCount(), before);
    win32::testing::AdvanceTime(1);
    EXPECT_EQ(SentCount(), before + 1);
  }
  m_client.AnswerLast(0, "{}");
  // After a delivery, the next failure waits 1000 ms again, and the resend carries the new count.
  ASSERT_EQ(r.text.Upload(6), 1);
  m_client.AnswerLast(2, "");
  win32::testing::AdvanceTime(1000);
  EXPECT_EQ(m_client.sent.back().request.url, FormatTextCountUrl(kUnitId, kTicket, kUid, 6));
}

TEST_F(RequesterTest, UploadsThatFailTogetherWaitForOnePause) {
  Requesters r(&m_client);
  r.text.Upload(1);
  r.text.Upload(2);
  m_client.Answer(1, 0, "<html></html>");
  win32::testing::AdvanceTime(500);
  // The second upload fails 500 ms after the first but joins the same pause, so both are resent
  // together at 1000 ms, in their original order.
  m_client.Answer(2, 2, "");
  win32::testing::AdvanceTime(500);
  ASSERT_EQ(SentCount(), 4u);  // both resent when the first pause ends
  m_client.Answer(3, 2, "");
  m_client.Answer(4, 2, "");
  // Both resends fail together, and the shared pause has doubled to 2000 ms.
  win32::testing::AdvanceTime(1999);
  EXPECT_EQ(SentCount(), 4u);
  win32::testing::AdvanceTime(1);
  ASSERT_EQ(SentCount(), 6u);
  EXPECT_EQ(m_client.sent[4].request.url, FormatTextCountUrl(kUnitId, kTicket, kUid, 1));
  EXPECT_EQ(m_client.sent[5].request.url, FormatTextCountUrl(kUnitId, kTicket, kUid, 2));
}

TEST_F(RequesterTest, AnUploadThatDidNotStartIsDropped) {
  Requesters r(&m_client);
  m_client.refuse = true;
  // The call still reports 1 even though the client refused to start the request, and the dropped
  // upload is never retried.
  EXPECT_EQ(r.text.Upload(5), 1);
  m_client.refuse = false;
  win32::testing::AdvanceTime(600000);
  EXPECT_EQ(SentCount(), 0u);
}

TEST_F(RequesterTest, ARequesterDestroyedMidRequestGetsNoCallback) {
  const std::function<int(Requesters&)> sends[] = {
      [](Requesters& r) { return r.text.Upload(5); },
      [](Requesters& r) { return r.broadcast.Upload(L"wx1", 1700000000, 3); },
      [](Requesters& r) { return r.state.SetState(L"wx1"); },
      [](Requesters& r) { return AskDialog(r.dialog); },
  };
  for (size_t i = 0; i < std::size(sends); ++i) {
    SCOPED_TRACE(i);
    FakeHttpClient client;
    auto r = std::make_unique<Requesters>(&client);
    ASSERT_NE(sends[i](*r), 0);
    r.reset();
    ASSERT_EQ(client.sent.size(), 1u);
    // Destroying a requester clears the receiver stored with its pending request, so the answer
    // sent afterwards reaches no one.
    EXPECT_EQ(client.sent[0].receiver, nullptr);
    client.AnswerLast(0, "{}");
  }
}

TEST_F(RequesterTest, AnUploaderDestroyedDuringItsPauseSendsNothingMore) {
  auto r = std::make_unique<Requesters>(&m_client);
  r->text.Upload(5);
  m_client.AnswerLast(0, "<html></html>");
  r.reset();
  // The pause timer dies with the uploader: ten minutes pass and only the first send is recorded.
  win32::testing::AdvanceTime(600000);
  EXPECT_EQ(SentCount(), 1u);
}

}  // namespace
