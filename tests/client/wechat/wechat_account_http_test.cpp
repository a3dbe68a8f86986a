// The account with the real HTTP client against a loopback service that
// answers the dialog-id request and the message push.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_text.h"
#include "support/loopback_service_fixture.h"
#include "wechat_account_fixture.h"

namespace {

using namespace account_test;
using client_test::ParseJsonText;

::testing::Environment* const kSecretWatch =
    ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch({kTicket}));

// The service paths the loopback server answers; RequestsTo matches them exactly against each
// recorded request target, so a query string or trailing slash would make a request go uncounted.
const char kDialogPath[] = "/v1/api/wx_create_dialog";
const char kPushPath[] = "/v1/api/wx_msg_push";

class AccountOverHttpTest : public client_test::LoopbackServiceTest {
 protected:
  // Each route name is mapped to its path, and the fixture is given the ticket so the watch set up
  // above has the value it must never see in output.
  AccountOverHttpTest() : LoopbackServiceTest({{"get-dialog", kDialogPath}, {"push-msg", kPushPath}}, kTicket) {}

  // Returns copies of the requests recorded so far whose target equals path, in arrival order. The
  // server's record spans both passes of the loop below, so callers compare against a count taken
  // before the pass.
  std::vector<test_support::RecordedRequest> RequestsTo(const std::string& path) const {
    std::vector<test_support::RecordedRequest> found;
    for (const auto& request : m_server.Requests())
      if (request.target == path) found.push_back(request);
    return found;
  }
};

// A new contact whose head image cannot be had: one dialog request, and the
// push carries that answer's dialog id and user id.
TEST_F(AccountOverHttpTest, ANewContactGetsOneDialogIdAndItsMessagesArePushedWithIt) {
  // One scripted answer per path: the dialog request always gets dialog 808 and user "svc-808",
  // and the push gets an empty robot_answers list so no robot reply follows.
  test_support::ScriptedReply dialog;
  dialog.body = R"({"error_code":0,"dialog_id":808,"user_id":"svc-808"})";
  m_server.Answer(kDialogPath, dialog);
  test_support::ScriptedReply push;
  push.body = R"({"error_code":0,"robot_answers":[]})";
  m_server.Answer(kPushPath, push);

  // The same flow runs twice on one server, once with a head-image address that fails and once
  // with none; both must end in the same single dialog request.
  for (const bool withHeadAddress : {true, false}) {
    SCOPED_TRACE(withHeadAddress ? "head-image address that cannot be fetched" : "no head-image address");
    const size_t dialogsBefore = RequestsTo(kDialogPath).size();
    const size_t pushesBefore = RequestsTo(kPushPath).size();
    CBrowserFileDownloader downloader;  // without a page nothing downloads
    RecordingWindow window;
    RecordingApplication app;
    CWechatAccount account(&downloader, &window, &app, m_http.get());
    account.SetAccount(kUin, kNick, kOwnHead);
    account.m_channelId = 31;

    // Two different fixture entries of the same chat; the single dialog request asserted below
    // shows the intake files them under one contact.
    Json::Value first = FixtureEntry("WxGotMsg text with emoji markup");
    Json::Value second = FixtureEntry("WxGotMsg contact card");
    if (!withHeadAddress) first["HeadImgUrl"] = second["HeadImgUrl"] = "";
    // Both entries park until a dialog id comes back; the first tick and the pump let the dialog
    // request and then the push go out, waiting up to 20 seconds of pumping.
    account.OnMessages(List({first, second}));
    account.OnTick();
    ASSERT_TRUE(win32::testing::PumpUntil([&] { return RequestsTo(kPushPath).size() > pushesBefore; }, 20000));
    // A second tick and an idle pump give the account room to send anything extra, so the exact
    // counts below catch a repeated dialog request or push.
    account.OnTick();
    win32::testing::PumpUntilIdle();

    const auto dialogs = RequestsTo(kDialogPath);
    ASSERT_EQ(dialogsBefore + 1, dialogs.size());
    const Json::Value request = ParseJsonText(dialogs.back().body);
    EXPECT_EQ(first["NickName"].asString(), request["from_user"]["nick"].asString());
    EXPECT_EQ("Alice (VIP)", request["from_user"]["remark"].asString());
    // The face address is empty in both passes: the head image either could not be fetched or had
    // no address.
    EXPECT_EQ("", request["from_user"]["faceurl"].asString());
    EXPECT_EQ(kUin, request["wx_uin"].asString());

    const auto pushes = RequestsTo(kPushPath);
    ASSERT_EQ(pushesBefore + 1, pushes.size());
    const Json::Value body = ParseJsonText(pushes.back().body);
    // Both parked messages leave in one push, each carrying the answer's dialog id and user id, in
    // the order they were read.
    ASSERT_EQ(2u, body["msgs"].size());
    for (const Json::Value& msg : body["msgs"]) {
      EXPECT_EQ(808, msg["dialog_id"].asInt());
      EXPECT_EQ("svc-808", msg["from_user"].asString());
    }
    EXPECT_EQ(first["MsgId"].asString(), body["msgs"][0]["client_msg_id"].asString());
    EXPECT_EQ(second["MsgId"].asString(), body["msgs"][1]["client_msg_id"].asString());
    // Looking up with the same nick and remark finds the contact the intake made, not a new one,
    // and its parked list has been emptied by the push.
    EXPECT_TRUE(account.FindOrAddContact(first["NickName"].asString(), "Alice (VIP)").parkedMsgs.empty());
  }
}

}  // namespace
