// Contact switches, the dialog-id sequence through the real requester, the
// media hand-off and the delivery of parked messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "wechat_account_fixture.h"

namespace {

using namespace account_test;
using client_test::ParseJsonText;

// Head-image address of contact mona; the tests find the download started for it by passing this
// address to DownloadOf.
const std::string kHead = "https://wx.example.test/cgi-bin/mmwebwx-bin/webwxgeticon?username=@mona";

// Builds the JSON text the page hands to OnSwitchContact, with Sex as a number; an empty head
// gives a contact with nothing to download, and an empty userName is written over the stored one.
std::string Switch(const std::string& nick, const std::string& head, const std::string& userName = "@mona") {
  Json::Value values(Json::objectValue);
  values["NickName"] = nick;
  values["RemarkName"] = "M";
  values["HeadImgUrl"] = head;
  values["City"] = "深圳";
  values["Province"] = "广东";
  values["UserName"] = userName;
  values["Sex"] = 2;
  Json::StreamWriterBuilder builder;
  return Json::writeString(builder, values);
}

// The state of a contact's sequence as the state table names it.
std::string StateOf(const WechatContact& c) {
  // The checks go in this order: an id wins over everything, headDone 0 then splits on whether a
  // head download is set, and a request id counts only once the head is done; e.g. dialogId 0,
  // headDone 1, dialogRequestId 7 gives "request pending".
  if (c.dialogId != 0) return "has its id";
  if (c.headDone == 0) return c.headDownloadId == 0 ? "nothing started" : "head image under way";
  return c.dialogRequestId == 0 ? "head done, no request pending" : "request pending";
}

TEST_F(WechatAccountTest, TheSequenceRunsThroughItsStates) {
  Ready();
  WechatContact& c = m_account->FindOrAddContact("mona", "M");
  c.HeadImgUrl = kHead;
  c.Sex = 2;
  c.City = "深圳";
  EXPECT_EQ("nothing started", StateOf(c));

  // RequestDialogId returns true while the contact still waits for its id; the first call starts
  // the head download and the second starts no other.
  EXPECT_TRUE(m_account->RequestDialogId(c));
  EXPECT_EQ("head image under way", StateOf(c));
  EXPECT_EQ(DownloadOf(kHead), c.headDownloadId);
  EXPECT_TRUE(m_account->RequestDialogId(c));
  EXPECT_EQ(1u, Downloads());

  // The processed head image stores the uploaded address and the local path on the contact and
  // sends the dialog request at once, with that address as faceurl.
  m_account->OnFileProcessed(c.headDownloadId, true, "https://files.example/mona.png", "/img/mona.png");
  EXPECT_EQ("request pending", StateOf(c));
  EXPECT_EQ("https://files.example/mona.png", c.faceurl.ToString());
  EXPECT_EQ("/img/mona.png", c.avatarPath.ToString());
  ASSERT_EQ(1u, DialogRequests().size());
  const Json::Value body = ParseJsonText(DialogRequests()[0]->request.post);
  EXPECT_EQ("mona", body["from_user"]["nick"].asString());
  EXPECT_EQ("M", body["from_user"]["remark"].asString());
  EXPECT_EQ("https://files.example/mona.png", body["from_user"]["faceurl"].asString());
  EXPECT_EQ(2, body["from_user"]["sex"].asInt());
  EXPECT_EQ("深圳", body["from_user"]["city"].asString());
  EXPECT_EQ(kUin, body["wx_uin"].asString());
  // A call while the request is pending still returns true but sends nothing more.
  EXPECT_TRUE(m_account->RequestDialogId(c));
  EXPECT_EQ(1u, DialogRequests().size());

  // A failed answer: head done again; a call within the pause waits, the
  // first after it asks again without the image.
  m_client.Answer(DialogRequests()[0]->id, 0, R"({"error_code":3})");
  EXPECT_EQ("head done, no request pending", StateOf(c));
  // The call within the first pause returns true because the contact still waits, yet nothing is
  // sent.
  EXPECT_TRUE(m_account->RequestDialogId(c));
  EXPECT_EQ(1u, DialogRequests().size());
  // After the 1000 ms pause the next call asks again at once, and the head image is not fetched
  // again, so downloads stay at one.
  win32::testing::AdvanceTime(1000);
  EXPECT_TRUE(m_account->RequestDialogId(c));
  EXPECT_EQ("request pending", StateOf(c));
  EXPECT_EQ(2u, DialogRequests().size());
  EXPECT_EQ(1u, Downloads());

  // The answer carrying dialog id 44 and user id u44 ends the sequence.
  AnswerDialog(DialogRequests()[1]->id, 44, "u44");
  EXPECT_EQ("has its id", StateOf(c));
  EXPECT_EQ("u44", c.userId.ToString());
  // Once the id is stored the call returns false and sends nothing.
  EXPECT_FALSE(m_account->RequestDialogId(c));
  EXPECT_EQ(2u, DialogRequests().size());

  // A request that cannot be sent leaves the contact waiting.
  WechatContact& d = m_account->FindOrAddContact("nina", "");
  // Logged out, the request cannot go out; with no head address the contact goes straight to head
  // done and stays there with no request pending.
  LogOut();
  EXPECT_FALSE(m_account->RequestDialogId(d));  // no head-image address: no download
  EXPECT_EQ("head done, no request pending", StateOf(d));
  EXPECT_EQ(2u, DialogRequests().size());
}

TEST_F(WechatAccountTest, ASwitchToAContactWithItsIdTellsTheWorkbenchAtOnce) {
  Ready();
  // Known gives mona dialog id 57 beforehand, so the switch only tells the workbench and neither
  // downloads nor sends.
  Known("mona", 57, "M");
  test_support::LogCapture capture;
  m_account->OnSwitchContact(Switch("mona", kHead));
  EXPECT_EQ(std::vector<std::string>{"changeDialog 57"}, m_app.calls);
  // The capture checks both the text of the log line and the source file that wrote it.
  const auto records = capture.Find(google::GLOG_INFO, "Change dialog id: ");
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("Change dialog id: 57", records[0].message);
  EXPECT_EQ("Wechat.cpp", records[0].file);
  EXPECT_TRUE(m_client.sent.empty());
  EXPECT_EQ(0u, Downloads());
  // The switch wrote the page's details into the contact and took a copy.
  const WechatContact& c = m_account->FindOrAddContact("mona", "M");
  EXPECT_EQ("@mona", c.UserName.ToString());
  EXPECT_EQ(kHead, c.HeadImgUrl.ToString());
  EXPECT_EQ(2, c.Sex);
  EXPECT_EQ("广东", c.Province.ToString());
  // m_currentContact is a separate copy taken at the switch, here carrying the id 57.
  EXPECT_EQ("@mona", m_account->m_currentContact.UserName.ToString());
  EXPECT_EQ(57, m_account->m_currentContact.dialogId);

  // Empty values overwrite too; a text that is no dictionary changes nothing.
  m_account->OnSwitchContact(Switch("mona", "", ""));
  // The second switch still finds id 57 and tells the workbench again, which is why two calls are
  // counted below.
  EXPECT_EQ("", c.UserName.ToString());
  EXPECT_EQ("", c.HeadImgUrl.ToString());
  m_account->OnSwitchContact("[1]");
  m_account->OnSwitchContact("nonsense");
  EXPECT_EQ(2u, m_app.calls.size());
}

// The second switch finds the head download already under way: one download, and nothing goes to
// the server or the workbench until it finishes.
TEST_F(WechatAccountTest, SwitchingTwiceWhileTheHeadImageLoadsStartsOneDownload) {
  Ready();
  m_account->OnSwitchContact(Switch("mona", kHead));
  m_account->OnSwitchContact(Switch("mona", kHead));
  EXPECT_EQ(1u, Downloads());
  EXPECT_TRUE(m_client.sent.empty());
  EXPECT_TRUE(m_app.calls.empty());
  EXPECT_EQ("head image under way", StateOf(m_account->FindOrAddContact("mona", "M")));
}

// With no head address the contact counts as head done at once and the request goes out in the
// same call with an empty faceurl.
TEST_F(WechatAccountTest, AContactWithoutHeadImageAsksAtOnceWithAnEmptyFace) {
  Ready();
  m_account->OnSwitchContact(Switch("mona", ""));
  EXPECT_EQ(0u, Downloads());
  ASSERT_EQ(1u, DialogRequests().size());
  EXPECT_EQ("", ParseJsonText(DialogRequests()[0]->request.post)["from_user"]["faceurl"].asString());
  EXPECT_EQ(1, m_account->FindOrAddContact("mona", "M").headDone);
}

// The open chat's first id tells the workbench once; failures and other
// chats tell nothing.
TEST_F(WechatAccountTest, DialogIdAnswers) {
  Ready();
  m_account->OnSwitchContact(Switch("mona", ""));
  const int open = DialogRequests().at(0)->id;
  // pia's message has no head address, so its request needs no download; the message is parked on
  // pia until the id comes.
  Json::Value parked = Entry("pia", "waiting", "w1");
  parked["HeadImgUrl"] = "";
  m_account->OnMessages(List({parked}));
  m_account->RequestDialogId(m_account->FindOrAddContact("pia", ""));
  const int other = DialogRequests().at(1)->id;
  // The calls made so far are cleared so that only those caused by the answers below are counted.
  m_app.calls.clear();

  // Another contact's answer: stored and flushed, the workbench is not told.
  AnswerDialog(other, 60, "u60");
  EXPECT_TRUE(m_app.calls.empty());
  // The flush pushes pia's parked message with the new dialog id and user id and empties pia's
  // parked list.
  ASSERT_EQ(1u, PushedMsgs().size());
  EXPECT_EQ(60, PushedMsgs()[0]["dialog_id"].asInt());
  EXPECT_EQ("u60", PushedMsgs()[0]["from_user"].asString());
  EXPECT_TRUE(m_account->FindOrAddContact("pia", "").parkedMsgs.empty());

  // A failed answer for the open chat tells nothing.
  m_client.Answer(open, 2, "");
  EXPECT_TRUE(m_app.calls.empty());
  EXPECT_EQ(0, m_account->FindOrAddContact("mona", "M").dialogId);

  // 57 for the open chat (asked again after the pause): told once.
  win32::testing::AdvanceTime(1000);
  // The switch after the pause asks again because mona still has no id.
  m_account->OnSwitchContact(Switch("mona", ""));
  test_support::LogCapture capture;
  AnswerDialog(DialogRequests().at(2)->id, 57, "u57");
  EXPECT_EQ(std::vector<std::string>{"changeDialog 57"}, m_app.calls);
  ASSERT_EQ(1u, capture.Find(google::GLOG_INFO, "[Server ret] Get dialog ").size());
  // The log line joins nick and remark, then dialog id and user id: "mona-M: 57-u57".
  EXPECT_EQ("[Server ret] Get dialog mona-M: 57-u57", capture.Find(google::GLOG_INFO, "[Server ret]")[0].message);
  // The copy taken at the switch is not updated.
  EXPECT_EQ(0, m_account->m_currentContact.dialogId);
  EXPECT_EQ(57, m_account->FindOrAddContact("mona", "M").dialogId);
}

// A failed answer leaves the messages parked: nothing goes out with dialog id
// 0. The tick asks again 1 s later, then after pauses doubling up to 60 s,
// until an answer gives the id and flushes them once.
TEST_F(WechatAccountTest, AFailedAnswerKeepsTheMessagesParkedAndTheTickAsksAgain) {
  // Each way an answer fails: a transfer error, a cut or non-JSON body, a non-zero error code, a
  // dialog id given as text, or a missing user id.
  const struct {
    const char* name;
    int code;
    const char* body;
  } failures[] = {
      {"transfer failed", 2, ""},
      {"cut answer", 1, R"({"error_code":0,"dialog_id":5)"},
      {"not JSON", 0, "<html>502 Bad Gateway</html>"},
      {"error code", 0, R"({"error_code":3,"dialog_id":5,"user_id":"u"})"},
      {"dialog id as text", 0, R"({"error_code":0,"dialog_id":"5","user_id":"u"})"},
      {"no user id", 0, R"({"error_code":0,"dialog_id":5})"},
  };
  // Pauses between asks, 1 s doubling to 60 s and then held there; the list goes one step past the
  // cap to show it stays at 60 s.
  const uint32_t pauses[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    // Reset and Ready give each failure kind a fresh account; pushed records the pushes of earlier
    // rounds, which stay counted.
    m_account->Reset();
    Ready();
    const size_t pushed = PushedMsgs().size();
    Json::Value e = Entry("pia", "waiting", "w1");
    e["HeadImgUrl"] = "";
    m_account->OnMessages(List({e}));
    const WechatContact& c = m_account->FindOrAddContact("pia", "");
    m_account->RequestDialogId(m_account->FindOrAddContact("pia", ""));
    size_t asked = DialogRequests().size();
    // The first answer fails, which starts the first pause of 1000 ms.
    m_client.Answer(DialogRequests().back()->id, f.code, f.body);
    for (const uint32_t pause : pauses) {
      SCOPED_TRACE(pause);
      EXPECT_EQ(pushed, PushedMsgs().size());
      ASSERT_EQ(1u, c.parkedMsgs.size());
      EXPECT_EQ("head done, no request pending", StateOf(c));
      // Neither the tick nor another caller asks before the pause is over.
      win32::testing::AdvanceTime(pause - 1);
      m_account->OnTick();
      // During the pause the call returns true, the contact still waiting, but neither it nor the
      // tick sends anything.
      EXPECT_TRUE(m_account->RequestDialogId(m_account->FindOrAddContact("pia", "")));
      EXPECT_EQ(asked, DialogRequests().size());
      // The last millisecond ends the pause, and the tick alone sends the next ask.
      win32::testing::AdvanceTime(1);
      m_account->OnTick();
      ASSERT_EQ(++asked, DialogRequests().size());
      EXPECT_EQ("request pending", StateOf(c));
      // Failing again makes the next pause the following value of the list.
      m_client.Answer(DialogRequests().back()->id, f.code, f.body);
    }
    // After the held 60 s pause the tick asks once more; this answer gives an id and flushes the
    // one parked message.
    win32::testing::AdvanceTime(60000);
    m_account->OnTick();
    ASSERT_EQ(++asked, DialogRequests().size());
    AnswerDialog(DialogRequests().back()->id, 61, "u61");
    ASSERT_EQ(pushed + 1, PushedMsgs().size());
    EXPECT_EQ(61, PushedMsgs().back()["dialog_id"].asInt());
    EXPECT_EQ("u61", PushedMsgs().back()["from_user"].asString());
    EXPECT_TRUE(c.parkedMsgs.empty());
    // Answering the push ends it, so the later tick sees nothing outstanding.
    AnswerPushes();
    // Asked no more once the id is there.
    win32::testing::AdvanceTime(120000);
    m_account->OnTick();
    EXPECT_EQ(asked, DialogRequests().size());
    EXPECT_EQ(pushed + 1, PushedMsgs().size());
  }
}

// The retries end with the account: after a reset nothing is asked again.
TEST_F(WechatAccountTest, AResetEndsTheRetriesOfDialogIds) {
  Ready();
  Json::Value e = Entry("pia", "waiting", "w1");
  e["HeadImgUrl"] = "";
  m_account->OnMessages(List({e}));
  m_account->RequestDialogId(m_account->FindOrAddContact("pia", ""));
  m_client.Answer(DialogRequests().back()->id, 2, "");
  // Reset during the pause after a failed answer; after 120 s the tick on the new account asks
  // nothing and pushes nothing.
  m_account->Reset();
  Ready();
  win32::testing::AdvanceTime(120000);
  m_account->OnTick();
  EXPECT_EQ(1u, DialogRequests().size());
  EXPECT_TRUE(Pushes().empty());
}

TEST_F(WechatAccountTest, AFlushWhileTheChannelIdIsZeroStaysParkedAndAnnouncesAgain) {
  Ready();
  // With channel id 0 the answer below tells the workbench about the account again instead of
  // pushing.
  m_account->m_channelId = 0;
  Json::Value e = Entry("pia", "waiting", "w1");
  e["HeadImgUrl"] = "";
  m_account->OnMessages(List({e}));
  m_account->RequestDialogId(m_account->FindOrAddContact("pia", ""));
  m_app.calls.clear();
  AnswerDialog(DialogRequests().at(0)->id, 60, "u60");
  EXPECT_EQ(std::vector<std::string>{"logined 2233445566|小王|https://files.example/own.png"}, m_app.calls);
  EXPECT_TRUE(Pushes().empty());
  const WechatContact& c = m_account->FindOrAddContact("pia", "");
  ASSERT_EQ(1u, c.parkedMsgs.size());
  // The parked message stays, but already carries the id 60 from the answer.
  EXPECT_EQ(60, c.parkedMsgs[0].dialogId);
}

TEST_F(WechatAccountTest, AnAnswerForAContactGoneWithAResetChangesNothing) {
  Ready();
  m_account->OnSwitchContact(Switch("mona", ""));
  const int request = DialogRequests().at(0)->id;
  m_account->Reset();
  m_account->SetAccount(kUin, kNick, "");
  m_account->FindOrAddContact("mona", "M");
  m_app.calls.clear();
  // The answer to a request sent before the reset changes neither the re-added contact nor the
  // workbench, and pushes nothing.
  AnswerDialog(request, 57, "u57");
  EXPECT_TRUE(m_app.calls.empty());
  EXPECT_EQ(0, m_account->FindOrAddContact("mona", "M").dialogId);
  EXPECT_TRUE(Pushes().empty());
}

TEST_F(WechatAccountTest, TheOwnHeadImageAnnouncesTheAccountAlsoWhenItFails) {
  LogIn();
  for (const bool success : {true, false}) {
    SCOPED_TRACE(success);
    m_app.calls.clear();
    m_account->Reset();
    // A head address starts the own download and announces nothing yet; the announcement waits for
    // OnFileProcessed and carries the uploaded address, or an empty one when the upload failed.
    m_account->SetAccount(kUin, kNick, kOwnHead);
    EXPECT_TRUE(m_app.calls.empty());
    const int id = DownloadOf(kOwnHead);
    ASSERT_NE(0, id);
    EXPECT_EQ(id, m_account->m_headDownloadId);
    m_account->OnFileProcessed(id, success, success ? "https://files.example/own.png" : "",
                               success ? "/img/own.png" : "");
    const std::string face = success ? "https://files.example/own.png" : "";
    EXPECT_EQ(std::vector<std::string>{"logined 2233445566|小王|" + face}, m_app.calls);
    EXPECT_EQ(face, m_account->m_faceUrl.ToString());
    EXPECT_EQ(success ? "/img/own.png" : "", m_account->m_headPath.ToString());
  }
}

// Deviation: an own head image whose download cannot start announces the
// account at once, with an empty face address.
TEST_F(WechatAccountTest, AnOwnHeadImageThatCannotStartAnnouncesAtOnce) {
  LogIn();
  // An empty own head address starts no download, so the account is announced at once with an
  // empty face.
  m_account->SetAccount(kUin, kNick, "");
  EXPECT_EQ(0, m_account->m_headDownloadId);
  EXPECT_EQ(std::vector<std::string>{"logined 2233445566|小王|"}, m_app.calls);
}

TEST_F(WechatAccountTest, TwoContactsWaitingForOneDownloadBothAsk) {
  Ready();
  WechatContact& a = m_account->FindOrAddContact("ola", "");
  WechatContact& b = m_account->FindOrAddContact("pat", "");
  a.HeadImgUrl = kHead;
  m_account->RequestDialogId(a);
  // Pointing pat at ola's download by hand puts both contacts on one download; its single failed
  // completion moves both to pending, each with its own request, ola's first.
  b.headDownloadId = a.headDownloadId;
  m_account->OnFileProcessed(a.headDownloadId, false, "", "");
  EXPECT_EQ("request pending", StateOf(a));
  EXPECT_EQ("request pending", StateOf(b));
  ASSERT_EQ(2u, DialogRequests().size());
  EXPECT_EQ("ola", ParseJsonText(DialogRequests()[0]->request.post)["from_user"]["nick"].asString());
  EXPECT_EQ("pat", ParseJsonText(DialogRequests()[1]->request.post)["from_user"]["nick"].asString());
}

// Queued media goes to the push when its upload is reported, once.
TEST_F(WechatAccountTest, QueuedMediaIsPushedWithItsAddressOrTheFailureText) {
  Ready();
  Known("ola", 5);
  Json::Value picture = FixtureEntryIn("WxGotMsg picture", "ola");
  Json::Value file = FixtureEntryIn("WxGotMsg file", "ola");
  m_account->OnMessages(List({picture, file}));
  // Media messages wait in the file queue and are not pushed until their uploads are reported.
  ASSERT_EQ(2u, m_account->m_fileQueue.size());
  EXPECT_TRUE(Pushes().empty());
  const int pictureId = DownloadOf(picture["MsgContent"].asString());
  const int fileId = DownloadOf(file["MsgContent"].asString());
  ASSERT_NE(0, pictureId);
  ASSERT_NE(0, fileId);

  // The file's failed upload is reported first and pushed as a text element holding
  // UPLOAD_FAILED_TEXT.
  m_account->OnFileProcessed(fileId, false, "", "/img/f.pdf");
  AnswerPushes();
  m_account->OnFileProcessed(pictureId, true, "https://files.example/p.png", "/img/p.png");
  // The picture is reported twice, but it is pushed only once.
  m_account->OnFileProcessed(pictureId, true, "https://files.example/p.png", "/img/p.png");  // no second
  EXPECT_TRUE(m_account->m_fileQueue.empty());
  const std::vector<Json::Value> pushed = PushedMsgs();
  ASSERT_EQ(2u, pushed.size());
  // Pushes come in report order, so the failed file comes before the picture.
  EXPECT_EQ("2005", pushed[0]["client_msg_id"].asString());
  EXPECT_EQ("TIMTextElem", pushed[0]["content"][0]["MsgType"].asString());
  EXPECT_EQ(UPLOAD_FAILED_TEXT, pushed[0]["content"][0]["MsgContent"]["Text"].asString());
  EXPECT_EQ("2002", pushed[1]["client_msg_id"].asString());
  EXPECT_EQ("TIMImageElem", pushed[1]["content"][0]["MsgType"].asString());
  EXPECT_EQ("https://files.example/p.png",
            pushed[1]["content"][0]["MsgContent"]["ImageInfoArray"][0]["URL"].asString());
  EXPECT_EQ(5, pushed[1]["dialog_id"].asInt());
}

// The whole media path: the page's download, signature and upload through
// the processor, then the push with the uploaded address.
TEST_F(WechatAccountTest, APictureIsPushedOnceItsUploadIsAnswered) {
  Ready();
  Known("ola", 5);
  Json::Value picture = FixtureEntryIn("WxGotMsg picture", "ola");
  m_account->OnMessages(List({picture}));
  const std::string address = picture["MsgContent"].asString();
  // The completed download goes to the processor, which first asks for a signature, then uploads
  // to the url it returns; only the upload answer's access_url reaches the push.
  m_account->m_fileProcessor.OnDownloadComplete(DownloadOf(address), address, "/img/p.jpg");
  ASSERT_EQ(1u, m_client.sent.size());
  m_client.AnswerLast(0, R"({"error_code":0,"sig":"s1","url":"https://store.example/up","show_url":"x"})");
  ASSERT_EQ(2u, m_client.sent.size());
  EXPECT_TRUE(Pushes().empty());
  m_client.AnswerLast(0, R"({"code":0,"data":{"access_url":"https://cdn.example/p.jpg"}})");
  ASSERT_EQ(1u, PushedMsgs().size());
  EXPECT_EQ("https://cdn.example/p.jpg",
            PushedMsgs()[0]["content"][0]["MsgContent"]["ImageInfoArray"][0]["URL"].asString());
  EXPECT_TRUE(m_account->m_fileQueue.empty());
}

// Deviation: media whose download cannot start is pushed at once as the
// failure text.
TEST_F(WechatAccountTest, QueuedMediaThatCannotStartIsPushedAtOnceAsFailureText) {
  Ready();
  Known("ola", 5);
  Json::Value voice = FixtureEntryIn("WxGotMsg voice note", "ola");
  // An empty MsgContent gives no address to download, so the message skips the queue.
  voice["MsgContent"] = "";
  m_account->OnMessages(List({voice}));
  EXPECT_TRUE(m_account->m_fileQueue.empty());
  ASSERT_EQ(1u, PushedMsgs().size());
  EXPECT_EQ("TIMTextElem", PushedMsgs()[0]["content"][0]["MsgType"].asString());
  EXPECT_EQ(UPLOAD_FAILED_TEXT, PushedMsgs()[0]["content"][0]["MsgContent"]["Text"].asString());
}

// Deviation: messages parked while the channel id was 0 go at the flush
// after it is set, not before.
TEST_F(WechatAccountTest, ParkedWhileTheChannelIdIsZeroGoAtTheFlushAfterItIsSet) {
  Ready();
  m_account->m_channelId = 0;
  Known("ola", 5);
  m_account->OnMessages(List({Entry("ola", "one", "c1"), Entry("ola", "two", "c2")}));
  // Neither an explicit flush nor a tick pushes while the channel id is 0; both messages stay
  // parked.
  m_account->FlushParked();
  m_account->OnTick();
  EXPECT_TRUE(Pushes().empty());
  EXPECT_EQ(2u, m_account->FindOrAddContact("ola", "").parkedMsgs.size());

  m_account->m_channelId = 31;
  m_account->FlushParked();
  // Once the channel id is set, one push carries both messages in arrival order with the contact's
  // dialog id and user id.
  ASSERT_EQ(1u, Pushes().size());
  const std::vector<Json::Value> pushed = PushedMsgs();
  ASSERT_EQ(2u, pushed.size());
  EXPECT_EQ("c1", pushed[0]["client_msg_id"].asString());
  EXPECT_EQ(5, pushed[0]["dialog_id"].asInt());
  EXPECT_EQ("user-5", pushed[0]["from_user"].asString());
  EXPECT_TRUE(m_account->FindOrAddContact("ola", "").parkedMsgs.empty());
  AnswerPushes();
  // A flush after the push was answered finds nothing left to send.
  m_account->FlushParked();
  EXPECT_EQ(2u, PushedMsgs().size());
}

// Deviation: parked while the login was missing, they go once it is set;
// so do texts the push kept meanwhile, and a contact whose request could
// not be sent gets one.
TEST_F(WechatAccountTest, ParkedWhileLoggedOutGoOnceTheLoginIsSet) {
  Ready();
  Known("ola", 5);
  LogOut();
  m_account->OnMessages(List({Entry("ola", "one", "l1")}));
  WechatMsg kept;  // a text the push holds for the login
  kept.MsgType = "text";
  kept.MsgContent = "kept";
  kept.MsgId = "l0";
  kept.dialogId = 5;
  m_account->m_msgUploader.Append({kept});
  Json::Value e = Entry("pia", "waiting", "l2");
  e["HeadImgUrl"] = "";
  m_account->OnMessages(List({e}));
  // While logged out the request cannot be sent, so the call returns false and the tick sends
  // nothing either.
  EXPECT_FALSE(m_account->RequestDialogId(m_account->FindOrAddContact("pia", "")));
  m_account->OnTick();
  EXPECT_TRUE(m_client.sent.empty());

  LogIn();
  // The first tick after login pushes the held text and the parked message together, the held text
  // first, and sends pia's request.
  m_account->OnTick();
  ASSERT_EQ(1u, Pushes().size());
  const std::vector<Json::Value> pushed = PushedMsgs();
  ASSERT_EQ(2u, pushed.size());
  EXPECT_EQ("l0", pushed[0]["client_msg_id"].asString());
  EXPECT_EQ("l1", pushed[1]["client_msg_id"].asString());
  ASSERT_EQ(1u, DialogRequests().size());
  EXPECT_EQ("pia", ParseJsonText(DialogRequests()[0]->request.post)["from_user"]["nick"].asString());
  m_account->OnTick();  // pending: no second request
  EXPECT_EQ(1u, DialogRequests().size());
  AnswerPushes();
  // pia's id then flushes its parked message as a third pushed message.
  AnswerDialog(DialogRequests()[0]->id, 70, "u70");
  ASSERT_EQ(3u, PushedMsgs().size());
  EXPECT_EQ("l2", PushedMsgs()[2]["client_msg_id"].asString());
  EXPECT_EQ(70, PushedMsgs()[2]["dialog_id"].asInt());
}

// The tick also ends head-image downloads the page never completed, and
// the contact then asks without a face address.
TEST_F(WechatAccountTest, TheTickEndsStalledHeadImages) {
  Ready();
  m_account->OnMessages(List({Entry("ola", "one", "s1")}));
  const WechatContact& c = m_account->FindOrAddContact("ola", "");
  ASSERT_EQ("head image under way", StateOf(c));
  // After 300 s without the page completing the download, the tick ends it and sends the request
  // with an empty faceurl.
  win32::testing::AdvanceTime(300000);
  m_account->OnTick();
  EXPECT_EQ("request pending", StateOf(c));
  ASSERT_EQ(1u, DialogRequests().size());
  EXPECT_EQ("", ParseJsonText(DialogRequests()[0]->request.post)["from_user"]["faceurl"].asString());
}

// Across intake, answers, flushes and ticks every local index is pushed
// exactly once.
TEST_F(WechatAccountTest, EveryLocalIndexIsPushedExactlyOnce) {
  Ready();
  m_account->m_channelId = 0;
  Known("ola", 5);
  int n = 0;
  // n numbers every message so each gets its own text and id; quin has no head address and asks at
  // once, while the others download first.
  const auto intake = [&](const std::vector<std::string>& nicks) {
    std::vector<Json::Value> entries;
    for (const std::string& nick : nicks) {
      ++n;
      Json::Value e = Entry(nick, "text " + std::to_string(n), "x" + std::to_string(n));
      if (nick == "quin") e["HeadImgUrl"] = "";
      entries.push_back(e);
    }
    m_account->OnMessages(List(entries));
  };
  // The rounds mix a zero channel id, a logout, a login, one completed head image and answers, so
  // messages are parked, flushed and pushed by every route.
  intake({"ola", "pia", "quin"});
  m_account->OnTick();
  LogOut();
  m_account->m_channelId = 31;
  intake({"ola", "pia"});
  m_account->FlushParked();
  LogIn();
  intake({"ola", "quin"});
  m_account->OnTick();
  m_account->OnFileProcessed(m_account->FindOrAddContact("pia", "").headDownloadId, true, "https://f/p", "/p");
  intake({"pia", "ola"});
  m_account->OnTick();
  AnswerPushes();
  std::vector<std::pair<int, std::string>> requests;  // answering sends more
  for (const auto* request : DialogRequests())
    requests.emplace_back(request->id, ParseJsonText(request->request.post)["from_user"]["nick"].asString());
  ASSERT_EQ(2u, requests.size());
  for (const auto& [id, nick] : requests) {
    // Each contact's answer gets its own id, 61 for pia and 62 for the others.
    AnswerDialog(id, nick == "pia" ? 61 : 62, "u-" + nick);
    AnswerPushes();
  }
  intake({"pia", "quin", "ola"});
  m_account->OnTick();
  m_account->FlushParked();
  AnswerPushes();
  m_account->OnTick();
  AnswerPushes();

  // As many indexes as messages and no adjacent duplicates after sorting shows each of the n
  // messages was pushed exactly once.
  std::vector<int> indexes = PushedIndexes();
  EXPECT_EQ(static_cast<size_t>(n), indexes.size());
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes.end(), std::adjacent_find(indexes.begin(), indexes.end()));
  // No contact may still hold a parked message at the end; the nick names a failing contact.
  for (const WechatContact& c : m_account->m_contacts) EXPECT_TRUE(c.parkedMsgs.empty()) << c.NickName.ToString();
}

}  // namespace
