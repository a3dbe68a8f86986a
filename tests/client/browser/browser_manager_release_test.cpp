// A closed WeChat window gives up its account: at the first sweep once no
// request of it is in flight or waiting and no message waits in it, at the
// latest an hour after the close. Until then the sweep retries its dialog ids
// and hands on its parked messages; a new login of the same account takes
// its waiting work over. The window stays on the closed list, and nothing
// reaches the destroyed account afterwards.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "held_account_fixture.h"
#include "services/ResendPause.h"

namespace wechat_window_test {
namespace {

// Two sweeps of the mention timer.
constexpr uint64_t kTwoSweepsMs = 2 * 2000;

// A text of the chat with dialog id 57.
WechatMsg Text() {
  WechatMsg msg;
  msg.MsgType = "text";
  msg.MsgContent = "hi";
  msg.MsgId = "m1";
  msg.dialogId = 57;
  return msg;
}

std::vector<Work> Works(client_test::FakeHttpClient* http) {
  return {
      {"message push", [](PageWechat* w) { w->GetAccount()->m_msgUploader.PushMessage(Text()); }},
      {"message push waiting for its resend",
       [http](PageWechat* w) {
         w->GetAccount()->m_msgUploader.PushMessage(Text());
         http->AnswerLast(2, "");
       }},
      {"text count", [](PageWechat* w) { w->GetAccount()->m_textCountUploader.Upload(5); }},
      {"dialog id",
       [](PageWechat* w) {
         CWechatAccount* account = w->GetAccount();
         account->RequestDialogId(account->FindOrAddContact("nina", ""));
       }},
      {"file upload",
       [](PageWechat* w) {
         CWechatFileProcessor& files = w->GetAccount()->m_fileProcessor;
         const int id = files.AddFile("https://wx.example.test/cgi-bin/mmwebwx-bin/webwxgetmsgimg?MsgID=1");
         files.OnDownloadComplete(id, "", "/img/1.png");
       }},
      {"group-send statistics", [](PageWechat* w) { w->OnGroupMessageLog("", 100, 3); }},
  };
}

TEST_F(AccountReleaseTest, AnIdleAccountLeavesAtTheNextSweep) {
  PageWechat* window = OpenAccount("1");
  PageWechat* other = OpenAccount("2");
  CloseWindow(window);
  EXPECT_NE(window->GetAccount(), nullptr);  // not while the close runs
  win32::testing::AdvanceTime(2000);
  EXPECT_EQ(window->GetAccount(), nullptr);
  EXPECT_TRUE(IsOnClosedList(window));
  EXPECT_EQ(window->GetUin().ToString(), "");
  EXPECT_TRUE(window->GetDownloader()->GetTasks().empty());
  // What still reaches the closed window does nothing.
  window->OnGotMessages(R"([{"MsgType":"text","MsgContent":"late","NickName":"mona"}])");
  window->ExpireMentions(true);
  window->SetChannelId(3);
  window->JumpToMention("m1");
  EXPECT_EQ(window->GetUnread(), 0);
  // The open account keeps its own.
  ASSERT_NE(other->GetAccount(), nullptr);
  EXPECT_EQ(other->GetUin().ToString(), "2");
  EXPECT_EQ(other->ContactCount(), 1u);
}

// Work in flight (or waiting for its resend) keeps the account until it is
// answered; the next sweep then releases it.
TEST_F(AccountReleaseTest, WorkInFlightKeepsTheAccountUntilItIsAnswered) {
  for (const Work& work : Works(&http_)) {
    SCOPED_TRACE(work.name);
    PageWechat* window = StartAndClose(work);
    win32::testing::AdvanceTime(kTwoSweepsMs);
    ASSERT_NE(window->GetAccount(), nullptr);
    EXPECT_EQ(window->GetUin().ToString(), "1");
    http_.AnswerLast(0, kOk);
    win32::testing::AdvanceTime(2000);
    EXPECT_EQ(window->GetAccount(), nullptr);
    EXPECT_TRUE(IsOnClosedList(window));
  }
}

// Work that is never answered: the account leaves an hour after the close;
// the late answer and the pause's timer reach nothing.
TEST_F(AccountReleaseTest, UnansweredWorkKeepsTheAccountUpToTheDeadline) {
  for (const Work& work : Works(&http_)) {
    SCOPED_TRACE(work.name);
    PageWechat* window = StartAndClose(work);
    win32::testing::AdvanceTime(kClosedAccountDeadlineMs - 2000);
    ASSERT_NE(window->GetAccount(), nullptr);
    win32::testing::AdvanceTime(2000);
    EXPECT_EQ(window->GetAccount(), nullptr);
    EXPECT_TRUE(IsOnClosedList(window));
    for (const auto& sent : http_.sent) EXPECT_EQ(sent.receiver, nullptr) << sent.request.url;
    http_.AnswerLast(0, kOk);
    win32::testing::AdvanceTime(CResendPause::kMaxPauseMs);
  }
}

// A message parked after a failed dialog-id answer survives the close of its
// window: the same account logging in again in a new window takes it over,
// or the closed window's account keeps asking from the sweep. Ten minutes
// later it went out once, with its dialog id; its robot answer reaches the
// window that holds the account now.
TEST_F(HeldAccountTest, AParkedMessageIsPushedOnceAfterItsWindowCloses) {
  for (const bool relogin : {true, false}) {
    SCOPED_TRACE(relogin ? "the same uin logs in in a new window" : "the window is closed");
    http_.sent.clear();
    answered_.clear();
    PageWechat* window = ParkAfterAFailedAnswer();
    PageWechat* heir = nullptr;
    if (relogin) {
      heir = Open(true);
      Login(heir, "1", "n1");
      cef::testing::PumpUntilIdle();
      EXPECT_FALSE(IsOpen(window));
      manager_->SetChannelId("1", 31);
    } else {
      CloseWindow(window);
    }
    MarkEvents();
    zed_fails = false;
    ServeFor(10 * 60 * 1000);

    EXPECT_EQ(Pushed()["z1"], std::vector<int>{kZedDialog});
    EXPECT_EQ(window->GetAccount(), nullptr) << "released once nothing is left";
    if (relogin) {
      EXPECT_EQ(Typed(heir), Log{R"(WxRobotSendMsg {"ToUserName":"@zed","text":"re z1"})"});
      ASSERT_EQ(heir->GetAccount()->m_replyTasks.size(), 1u);
      manager_->LogoutAllWechats(0);
      cef::testing::PumpUntilIdle();
    }
    ServeFor(4000);
  }
}

// A push in flight when the account logs in again stays with the closed
// window's account and is never sent again; its robot answer is typed into
// the new window, whose echo takes the mark. Messages queued behind it, and
// the parked ones, go from the new window ahead of its own.
TEST_F(HeldAccountTest, APushInFlightStaysAndItsAnswerReachesTheNewWindow) {
  PageWechat* window = ParkAfterAFailedAnswer();
  Got(window, Incoming("mona", "m1"));  // dialog 57: pushed at once
  ASSERT_EQ(Pushed()["m1"].size(), 1u);
  const int in_flight = http_.sent.back().id;
  hold_.insert(in_flight);
  Got(window, Incoming("mona", "m2"));  // queued behind it
  ASSERT_EQ(Pushed().count("m2"), 0u);
  // A picture whose download the page has not completed, and a text typed
  // by the client whose echo has not come.
  Got(window, R"({"MsgId":"p1","MsgType":"img","MsgContent":"https://wx.example.test/img/p1","WxMsgType":3,)"
              R"("CreateTime":100,"IsSend":false,"IsChatRoom":false,"Uin":"1","ToUserName":"@own",)"
              R"("FromUserName":"@mona","NickName":"mona","RemarkName":"","HeadImgUrl":""})");
  window->GetAccount()->AddReplyTask(57, "@mona", "typed before", REPLY_MARK_AGENT_ROBOT);

  PageWechat* heir = Open(true);
  Login(heir, "1", "n1");
  cef::testing::PumpUntilIdle();
  // The picture is fetched again through the new page.
  ASSERT_EQ(heir->GetAccount()->m_fileQueue.size(), 1u);
  const int picture = heir->GetAccount()->m_fileQueue.front().fileId;
  ASSERT_EQ(heir->GetDownloader()->GetTasks().size(), 2u);  // the own head image, then the picture
  EXPECT_EQ(heir->GetDownloader()->GetTasks().back().id, picture);
  EXPECT_EQ(heir->GetDownloader()->GetTasks().back().address.ToString(), "https://wx.example.test/img/p1");
  ASSERT_EQ(heir->GetAccount()->m_replyTasks.size(), 1u);
  EXPECT_EQ(heir->GetAccount()->m_replyTasks.front().text.ToString(), "typed before");
  heir->GetAccount()->m_fileProcessor.OnDownloadComplete(picture, "", "/img/p1.png");
  manager_->SetChannelId("1", 31);
  Got(heir, Incoming("mona", "m3"));
  zed_fails = false;
  MarkEvents();
  ServeFor(10000);
  ASSERT_NE(window->GetAccount(), nullptr) << "released with its push in flight";
  EXPECT_EQ(Pushed().count("m1"), 1u);
  hold_.clear();
  Serve();
  ServeFor(4000);

  auto pushed = Pushed();
  for (const char* id : {"m1", "m2", "m3", "z1", "p1"}) EXPECT_EQ(pushed[id].size(), 1u) << id;
  // m2 went ahead of the new window's m3.
  std::vector<std::string> order;
  for (const auto& sent : http_.sent) {
    if (sent.request.url != GetMsgPushUrl()) continue;
    const Json::Value body = client_test::ParseJsonText(sent.request.post);
    for (const Json::Value& msg : body["msgs"]) order.push_back(msg["client_msg_id"].asString());
  }
  EXPECT_LT(std::find(order.begin(), order.end(), "m2"), std::find(order.begin(), order.end(), "m3"));
  const Log typed = Typed(heir);
  for (const char* id : {"m1", "m2", "m3", "z1"})
    EXPECT_EQ(std::count(typed.begin(), typed.end(),
                         R"(WxRobotSendMsg {"ToUserName":"@)" + std::string(id[0] == 'z' ? "zed" : "mona") +
                             R"(","text":"re )" + id + R"("})"),
              1)
        << id;
  EXPECT_EQ(window->GetAccount(), nullptr);

  // The echo of m1's answer, typed by the new window, takes mark 1.
  Got(heir, R"({"MsgId":"e1","MsgType":"text","MsgContent":"re m1","WxMsgType":1,"CreateTime":101,)"
            R"("IsSend":true,"IsChatRoom":false,"Uin":"1","ToUserName":"@mona","FromUserName":"@own",)"
            R"("NickName":"mona","RemarkName":"","HeadImgUrl":""})");
  const Json::Value last = LastPush();
  ASSERT_EQ(last[0]["client_msg_id"], "e1");
  EXPECT_EQ(last[0]["mark"], 1);
}

// The transfer of a push in flight when the account logs in again fails
// after the hand-over: the batch goes out from the new window ahead of what
// was moved there and what came since, and the new window sends nothing
// while it is on the wire. The service takes the chat's messages once each,
// in the page's order.
TEST_F(HeldAccountTest, APushThatFailsAfterTheHandOverGoesFirstFromTheNewWindow) {
  PageWechat* window = OpenAccount("1");
  Got(window, Incoming("mona", "m1"));  // pushed at once
  ASSERT_EQ(Pushed()["m1"].size(), 1u);
  const int in_flight = http_.sent.back().id;
  hold_.insert(in_flight);
  Got(window, Incoming("mona", "m2"));  // queued behind it
  PageWechat* heir = Open(true);
  Login(heir, "1", "n1");
  cef::testing::PumpUntilIdle();
  ASSERT_FALSE(IsOpen(window));
  manager_->SetChannelId("1", 31);
  Got(heir, Incoming("mona", "m3"));
  ServeFor(4000);
  EXPECT_EQ(Pushed().count("m2"), 0u) << "pushed while m1 was on the wire";
  http_.Answer(in_flight, 2, "");
  answered_.insert(in_flight);
  ServeFor(CWechatMsgUploader::kMaxResendPauseMs + 4000);

  EXPECT_EQ(received_, (std::vector<std::string>{"m1", "m2", "m3"}));
  EXPECT_EQ(window->GetAccount(), nullptr);
  const Log typed = Typed(heir);
  EXPECT_EQ(std::count(typed.begin(), typed.end(), R"(WxRobotSendMsg {"ToUserName":"@mona","text":"re m1"})"), 1);
}

// A push waiting for its resend when the account logs in again is not on
// the wire: it moves to the new window ahead of the messages queued behind
// it. The service stays unreachable for 65 minutes; nothing is dropped with
// the closed window's account, and once the service is back it takes m1 and
// m2 once each, in order.
TEST_F(HeldAccountTest, APushWaitingForItsResendMovesToTheNewWindow) {
  PageWechat* window = OpenAccount("1");
  unreachable = true;
  Got(window, Incoming("mona", "m1"));
  Serve();  // m1's transfer fails; it waits for its resend
  Got(window, Incoming("mona", "m2"));
  PageWechat* heir = Open(true);
  Login(heir, "1", "n1");
  cef::testing::PumpUntilIdle();
  ASSERT_FALSE(IsOpen(window));
  manager_->SetChannelId("1", 31);
  ServeFor(65 * 60 * 1000);
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(window->GetAccount(), nullptr) << "kept with nothing left in it";
  unreachable = false;
  ServeFor(CWechatMsgUploader::kMaxResendPauseMs + 4000);

  EXPECT_EQ(received_, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(logs_.Find(google::GLOG_ERROR, "wechat account released").empty());
  ASSERT_NE(heir->GetAccount(), nullptr);
  EXPECT_TRUE(heir->GetAccount()->IsIdle());
}

// A closed window's account tells the workbench nothing more, whatever ends
// after the close; what waits in it still goes on. Each account keeps a
// message of zed parked after a failed dialog-id answer, so that it stays.
TEST_F(HeldAccountTest, AClosedWindowsAccountAnnouncesNothing) {
  struct Case {
    const char* name;
    std::function<void(PageWechat*)> before_close;
    bool zed_answered;  // zed's dialog id comes back after the close
    uint64_t after_close_ms;
    // What went on meanwhile, given the window and zed's message id.
    std::function<void(PageWechat*, const std::string&)> went_on;
  };
  const Case cases[] = {
      {"own head image still downloading", [](PageWechat*) {}, false, MEDIA_DOWNLOAD_TIMEOUT_MS + 2000,
       [](PageWechat* w, const std::string&) { EXPECT_TRUE(w->GetDownloader()->GetTasks().empty()); }},
      {"dialog id of an account without channel id",
       [](PageWechat* w) {
         w->GetAccount()->m_faceUrl = "https://files.example.test/face.png";
         w->GetAccount()->m_channelId = 0;
       },
       true, 60000,
       [](PageWechat* w, const std::string&) {
         ASSERT_NE(w->GetAccount(), nullptr);
         EXPECT_EQ(w->GetAccount()->FindOrAddContact("zed", "").dialogId, kZedDialog);
       }},
      {"dialog id of the open chat", [](PageWechat* w) { w->SetCurrentChat("zed", "", 0, "@zed"); }, true, 60000,
       [this](PageWechat*, const std::string& id) { EXPECT_EQ(Pushed()[id], std::vector<int>{kZedDialog}); }},
  };
  int uin = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWechat* window = OpenAccount(std::to_string(++uin));
    const std::string zed_message = "z" + std::to_string(uin);
    zed_fails = true;
    Got(window, Incoming("zed", zed_message));
    ServeFor(2000);  // the tick asks for zed's dialog id, which fails
    ASSERT_EQ(window->GetAccount()->FindOrAddContact("zed", "").parkedMsgs.size(), 1u);
    c.before_close(window);
    CloseWindow(window);
    MarkEvents();
    zed_fails = !c.zed_answered;
    ServeFor(c.after_close_ms);
    EXPECT_EQ(WorkbenchEvents(), Log{});
    c.went_on(window, zed_message);
  }
}

// Undelivered work keeps a closed window's account for an hour; then it
// leaves with one error record that counts what is dropped.
TEST_F(HeldAccountTest, AnAccountWithUndeliveredWorkLeavesAfterAnHourWithAnError) {
  PageWechat* window = ParkAfterAFailedAnswer();
  // A picture of mona, downloaded, whose upload is never answered.
  Got(window, R"({"MsgId":"p1","MsgType":"img","MsgContent":"https://wx.example.test/img/p1","WxMsgType":3,)"
              R"("CreateTime":100,"IsSend":false,"IsChatRoom":false,"Uin":"1","ToUserName":"@own",)"
              R"("FromUserName":"@mona","NickName":"mona","RemarkName":"","HeadImgUrl":""})");
  CWechatAccount* account = window->GetAccount();
  ASSERT_EQ(account->m_fileQueue.size(), 1u);
  account->m_fileProcessor.OnDownloadComplete(account->m_fileQueue.front().fileId, "", "/img/p1.png");
  hold_.insert(http_.sent.back().id);
  CloseWindow(window);

  ServeFor(kClosedAccountDeadlineMs - 2000);
  ASSERT_NE(window->GetAccount(), nullptr);
  EXPECT_TRUE(logs_.Find(google::GLOG_ERROR, "wechat account released").empty());
  EXPECT_GT(DialogRequests(), 20u) << "asked again from the sweep";
  ServeFor(2000);
  EXPECT_EQ(window->GetAccount(), nullptr);
  const auto errors = logs_.Find(google::GLOG_ERROR, "wechat account released");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("1 messages and 1 media files dropped"), std::string::npos) << errors[0].message;
  EXPECT_EQ(errors[0].message.find("tk"), std::string::npos);
}

}  // namespace
}  // namespace wechat_window_test
