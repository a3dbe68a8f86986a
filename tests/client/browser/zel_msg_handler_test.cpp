// The workbench's query handler: every command of the workbench page from a
// workbench main frame through both halves of the message router, the
// reply-mode memory, the screen capture, the frames it listens to, its log
// record and bad input.
#include "browser/zel_msg_handler.h"

#include <json/json.h>

#include <fstream>

#include "LogCapture.h"
#include "SecretPieces.h"
#include "SecretWatch.h"
#include "base/LogMask.h"
#include "dlls/testing/prscrn_driver.h"
#include "support/workbench_origins.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"
#include "workbench_fixture.h"

namespace workbench_test {
namespace {

// Tickets of the log test; neither they nor a piece of them may reach a log
// record or stderr.
const char kQuoteTicket[] = "Qu0te\"Secr3t";
const char kSpaceTicket[] = "Sp4ce Secr3t";
const char kNumberTicket[] = "918273645";
const char kEscapedNameTicket[] = "Esc4ped-Secr3t";

::testing::Environment* const kSecretWatch = ::testing::AddGlobalTestEnvironment(
    new test_support::SecretWatch({"Qu0te", "Secr3t", kNumberTicket, "Esc4ped"}));

const char kUnit[] = "browser\\zel_msg_handler.cpp";

class ZelMsgHandlerTest : public WorkbenchTest {
 public:
  void SetUp() override {
    prscrn::testing::ResetPrScrn();
    WorkbenchTest::SetUp();
  }

  // The delegate calls and main-frame pastes that one request caused, and
  // its answers.
  struct Outcome {
    std::vector<std::string> calls;
    std::vector<std::string> answers;
  };
  Outcome Run(const std::string& request, int browser = 0, int64 frame = 0) {
    delegate_.calls.clear();
    const int pastes = cef::testing::Pastes(workbench_);
    cef::testing::PageQuery query = Query(request, browser, frame);
    EXPECT_TRUE(query.call->ran) << request;
    Outcome outcome{delegate_.calls, *query.answers};
    for (int i = pastes; i < cef::testing::Pastes(workbench_); ++i) outcome.calls.push_back("Paste(main frame)");
    return outcome;
  }

  // The "client msg handler get: " records.
  std::vector<std::string> Records() const {
    std::vector<std::string> texts;
    for (const auto& record : logs_.Find(google::GLOG_INFO, "client msg handler get: ")) {
      EXPECT_EQ(kUnit, record.file);
      texts.push_back(record.message);
    }
    return texts;
  }

  test_support::LogCapture logs_;
};

Json::Value ReadFixture(const std::string& name) {
  std::ifstream file(std::string(ZEL_BROWSER_FIXTURES) + "/" + name);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(builder, file, &root, &errors)) << name << ": " << errors;
  return root;
}

std::vector<std::string> Texts(const Json::Value& list) {
  std::vector<std::string> texts;
  for (const Json::Value& item : list) texts.push_back(item.asString());
  return texts;
}

// The workbench page's requests as the contract fixture lists them.
TEST_F(ZelMsgHandlerTest, EveryRequestOfTheFixtureCallsTheDelegateAndAnswersAsListed) {
  const Json::Value fixture = ReadFixture("workbench_requests.json");
  ASSERT_TRUE(fixture["rows"].isArray());
  ASSERT_FALSE(fixture["rows"].empty());
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  for (const Json::Value& row : fixture["rows"]) {
    SCOPED_TRACE(row["name"].asString());
    const std::string request =
        row["request"].isString() ? row["request"].asString() : Json::writeString(compact, row["request"]);
    prscrn::testing::SetCaptureResult(row.get("capture", false).asBool());
    const Outcome outcome = Run(request);
    EXPECT_EQ(Texts(row["calls"]), outcome.calls) << request;
    EXPECT_EQ(Texts(row["answers"]), outcome.answers) << request;
  }
}

// The pattern combines the page's last online_state and bot_shutup; both
// live as long as the handler, across page reloads.
TEST_F(ZelMsgHandlerTest, ThePatternRemembersBothValuesForTheHandlersLife) {
  struct Step {
    const char* values;
    int pattern;
  };
  const auto change = [this](const Step& step) {
    SCOPED_TRACE(step.values);
    const Outcome outcome = Run(std::string(R"({"type":"changePattern","values":)") + step.values + "}");
    EXPECT_EQ(std::vector<std::string>{"ChangePattern(" + std::to_string(step.pattern) + ")"}, outcome.calls);
    EXPECT_EQ(std::vector<std::string>{"success changePattern success."}, outcome.answers);
  };
  change({"{}", 2});
  for (const Step& step : {Step{R"({"online_state":3})", 0}, Step{R"({"bot_shutup":1})", 0},
                           Step{R"({"online_state":1})", 1}, Step{R"({"online_state":2})", 2}, Step{"{}", 2},
                           Step{R"({"online_state":1,"bot_shutup":"0"})", 1}, Step{R"({"bot_shutup":0.0})", 1},
                           Step{"{}", 1}})
    change(step);

  // A reload of the page keeps the client handler.
  cef::testing::BrowserSide(workbench_)->Reload();
  cef::testing::PumpUntilIdle();
  change({"{}", 1});

  // A new client handler starts afresh.
  NewHandler();
  change({"{}", 2});
  change({R"({"bot_shutup":1})", 1});
}

TEST_F(ZelMsgHandlerTest, TheIncomingCallTextAddsOnlyANonEmptyStringName) {
  struct Case {
    const char* values;
    const char* text;
  };
  const Case cases[] = {
      {R"({"telephone":"138 0000","name":""})", "138 0000"},
      {R"({"telephone":"138 0000"})", "138 0000"},
      {R"({"telephone":"138 0000","name":7})", "138 0000"},
      {R"({"telephone":"138 0000","name":null})", "138 0000"},
      {R"({"telephone":"138 0000","name":"Li Lei"})", "138 0000 / Li Lei"},
      {R"({"telephone":"","name":"Li Lei"})", " / Li Lei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const Outcome outcome = Run(std::string(R"({"type":"showIncomingCallTip","values":)") + c.values + "}");
    EXPECT_EQ(std::vector<std::string>{std::string("ShowIncomingCallTip(\"") + c.text + "\")"}, outcome.calls);
    EXPECT_EQ(std::vector<std::string>{"success showIncomingCallTip success."}, outcome.answers);
  }
}

// A capture is pasted into the querying workbench and answered; without one
// the query is taken and stays open.
TEST_F(ZelMsgHandlerTest, AScreenshotIsPastedAndAnsweredOnlyWhenCaptured) {
  prscrn::testing::SetCaptureResult(true);
  EXPECT_EQ((std::vector<std::string>{"Paste(main frame)"}), Run(R"({"type":"screenShot"})").calls);
  EXPECT_EQ(0, Pending());
  EXPECT_EQ(1, prscrn::testing::CapturesOnClipboard());

  prscrn::testing::SetCaptureResult(false);
  const Outcome cancelled = Run(R"({"type":"screenShot"})");
  EXPECT_TRUE(cancelled.calls.empty());
  EXPECT_TRUE(cancelled.answers.empty());
  EXPECT_EQ(1, Pending());
  EXPECT_EQ(2u, prscrn::testing::Calls().size());
}

// Only a main frame at the service base's origin is listened to; any other
// frame's query is left to the router, which fails it, and leaves no record.
TEST_F(ZelMsgHandlerTest, OnlyAMainFrameAtTheServiceOriginIsTaken) {
  struct Case {
    std::string name;
    int browser;
    int64 frame;
    bool taken;
  };
  std::vector<Case> cases;
  for (const client_test::WorkbenchOriginCase& c : client_test::WorkbenchOriginCases()) {
    const int browser = c.sub_frame ? OpenPage(GetServiceBaseUrl()) : OpenPage(c.url);
    int64 frame = 0;
    if (c.sub_frame) {
      frame = cef::testing::CreateFrame(browser, c.url);
      cef::testing::CreateContext(browser, frame);
    }
    cases.push_back({c.name, browser, frame, c.taken});
  }
  const int navigated = OpenPage(WorkbenchUrl());
  cef::testing::Navigate(navigated, "https://other.example/page");
  cases.push_back({"a workbench browser taken to another site", navigated, 0, false});
  cef::testing::PumpUntilIdle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t records = Records().size();
    delegate_.workbench = c.browser;  // written as "workbench" in the calls
    const Outcome outcome = Run(R"({"type":"baseInfo","values":{"ticket":"tk-9","unit_id":2,"uid":3}})", c.browser,
                                c.frame);
    EXPECT_EQ(c.taken ? std::vector<std::string>{"OnBaseInfo(workbench, 3, 2, \"tk-9\")"} : std::vector<std::string>{},
              outcome.calls);
    EXPECT_EQ(std::vector<std::string>{c.taken ? "success baseInfo success." : kCanceled}, outcome.answers);
    EXPECT_EQ(records + (c.taken ? 1 : 0), Records().size());
  }
  delegate_.workbench = workbench_;
}

// A "test.ini" base is taken as it is given, plain HTTP and port included,
// and the trusted origin moves with it.
TEST_F(ZelMsgHandlerTest, TheTrustedOriginFollowsAnOverriddenBase) {
  win32::testing::TempDir dir;
  dir.WriteFile("test.ini", "[url]\nzel-base=http://127.0.0.1:8080\n");
  {
    win32::testing::ExecutablePathScope exe(dir.WPath("Client"));
    LoadUrlOverrides();
  }
  const struct {
    const char* url;
    bool taken;
  } cases[] = {
      {"http://127.0.0.1:8080/passport/#/user/login?vvv=1", true},
      {"http://127.0.0.1:80801/", false},
      {"http://127.0.0.1:8080.evil.test/", false},
      {"https://127.0.0.1:8080/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const int browser = OpenPage(c.url);
    delegate_.workbench = browser;
    EXPECT_EQ(c.taken ? 1u : 0u, Run(R"({"type":"refresh"})", browser).calls.size());
  }
  // The built-in base is no longer the trusted one.
  delegate_.workbench = workbench_;
  EXPECT_TRUE(Run(R"({"type":"refresh"})").calls.empty());
  LoadUrlOverrides();
}

// The request is logged with every ticket masked, taken or not.
TEST_F(ZelMsgHandlerTest, TheRequestRecordMasksTheTicket) {
  struct Case {
    std::string request;
    std::string record;
    std::string ticket;
  };
  const Case cases[] = {
      {R"({"type":"baseInfo","values":{"ticket":"Qu0te\"Secr3t","unit_id":1,"uid":2}})",
       R"(client msg handler get: {"type":"baseInfo","values":{"ticket":"***","unit_id":1,"uid":2}})", kQuoteTicket},
      {R"({"type":"baseInfo","values":{"uid":2, "ticket" : "Sp4ce Secr3t" ,"unit_id":1}})",
       R"(client msg handler get: {"type":"baseInfo","values":{"uid":2, "ticket" : "***" ,"unit_id":1}})",
       kSpaceTicket},
      {R"({"type":"baseInfo","values":{"ticket":918273645,"unit_id":1,"uid":2}})",
       R"(client msg handler get: {"type":"baseInfo","values":{"ticket":***,"unit_id":1,"uid":2}})", kNumberTicket},
      {R"({"type":"baseInfo","values":{"tick\u0065t":"Esc4ped-Secr3t","unit_id":1,"uid":2}})",
       R"(client msg handler get: {"type":"baseInfo","values":{"tick\u0065t":"***","unit_id":1,"uid":2}})",
       kEscapedNameTicket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const size_t before = Records().size();
    Run(c.request);
    const std::vector<std::string> records = Records();
    ASSERT_EQ(before + 1, records.size());
    EXPECT_EQ(c.record, records.back());
    EXPECT_EQ("", test_support::SurvivingPiece(logs_.AllText(), c.ticket, c.record));
  }
}

// Every base info holds its ticket from the moment it arrives: its own
// record and every later text show no spelling of it.
TEST_F(ZelMsgHandlerTest, EveryBaseInfoHoldsItsTicketForTheRun) {
  const std::string tickets[] = {"Wb1Tk7Qz9Lm2", "Wb2Xy5Rp8Nc4"};
  for (const std::string& ticket : tickets) {
    const Outcome outcome = Run(R"({"type":"baseInfo","values":{"ticket":")" + ticket +
                                R"(","unit_id":3,"uid":5,"note":"Bearer )" + ticket + R"("}})");
    EXPECT_EQ(std::vector<std::string>{"success baseInfo success."}, outcome.answers);
  }
  const std::vector<std::string> records = Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(R"(client msg handler get: {"type":"baseInfo","values":{"ticket":"***","unit_id":3,"uid":5,"note":"Bearer ***"}})",
            records[0]);
  EXPECT_EQ("Authorization: Bearer ***; Cookie: sid=***",
            MaskSecrets("Authorization: Bearer " + tickets[0] + "; Cookie: sid=" + tickets[1]));
}

// Text that is no request is refused before anything happens.
TEST_F(ZelMsgHandlerTest, BadInputIsRefusedWithoutARecord) {
  const std::string deep(100000, '[');
  const std::string cases[] = {
      "not json",
      "[{\"type\":\"refresh\"}]",
      "{\"type\":7}",
      "\"refresh\"",
      "",
      deep,
      "{\"type\":\"refresh\",\"values\":" + deep + "}",
  };
  for (const std::string& request : cases) {
    SCOPED_TRACE(request.substr(0, 40));
    const Outcome outcome = Run(request);
    EXPECT_TRUE(outcome.calls.empty());
    EXPECT_EQ(std::vector<std::string>{kCanceled}, outcome.answers);
  }
  EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace workbench_test
