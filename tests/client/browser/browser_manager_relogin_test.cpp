// A page that logs in as another uin ends the first uin's life in its window
// as a close would: what that uin has not delivered is held for it, goes to
// its next window or leaves after an hour with the ERROR record, and none of
// it goes out under the other uin or is typed into the other uin's page.
#include <functional>
#include <string>
#include <vector>

#include "held_account_fixture.h"

namespace wechat_window_test {
namespace {

class ReloginTest : public HeldAccountTest {
 protected:
  // The wx_uin of every push whose body carries the message, taken or not.
  std::vector<std::string> PushedUnder(const std::string& msg_id) const {
    std::vector<std::string> uins;
    for (const auto& sent : http_.sent) {
      if (sent.request.url != GetMsgPushUrl()) continue;
      const Json::Value body = client_test::ParseJsonText(sent.request.post);
      for (const Json::Value& msg : body["msgs"])
        if (msg["client_msg_id"].asString() == msg_id) uins.push_back(body["wx_uin"].asString());
    }
    return uins;
  }
  // How often "re <msg_id>" was typed into the window, and under which uins.
  static std::vector<std::string> TypedAnswers(const PageWechat* window, const std::string& msg_id) {
    std::vector<std::string> uins;
    for (const PageWechat::Typing& typing : window->typings)
      if (typing.text == "re " + msg_id) uins.push_back(typing.uin);
    return uins;
  }
  void Reset() {
    http_.sent.clear();
    answered_.clear();
    hold_.clear();
    received_.clear();
    taken_under_.clear();
    zed_fails = false;
    unreachable = false;
  }
};

// W1 logs in as "1"; its push of m1 stalls on the wire with m2 queued
// behind it. W2 logs in as "1" and takes m2 over, then its page logs in as
// "2". m2 still goes out once, under "1", after m1; neither answer is typed
// into the page of "2", and the page goes on as "2".
TEST_F(ReloginTest, AMessageTakenOverIsPushedUnderItsOwnUinAfterTheNextLoginOfAnother) {
  PageWechat* first = OpenAccount("1");
  Got(first, Incoming("mona", "m1"));
  ASSERT_EQ(PushedUnder("m1"), std::vector<std::string>{"1"});
  hold_.insert(http_.sent.back().id);
  Got(first, Incoming("mona", "m2"));
  PageWechat* second = Open(true);
  Login(second, "1", "n1");
  cef::testing::PumpUntilIdle();
  ASSERT_FALSE(IsOpen(first));
  manager_->SetChannelId("1", 31);
  Login(second, "2", "n2");
  cef::testing::PumpUntilIdle();
  manager_->SetChannelId("2", 32);
  ASSERT_EQ(second->GetUin().ToString(), "2");
  ServeFor(4000);
  EXPECT_TRUE(PushedUnder("m2").empty()) << "pushed while m1 was on the wire";
  hold_.clear();
  Serve();
  ServeFor(10000);
  Got(second, Incoming("ivy", "i1"));
  ServeFor(4000);

  EXPECT_EQ(received_, (std::vector<std::string>{"m1", "m2", "i1"}));
  EXPECT_EQ(PushedUnder("m2"), std::vector<std::string>{"1"});
  EXPECT_EQ(PushedUnder("i1"), std::vector<std::string>{"2"});
  EXPECT_TRUE(TypedAnswers(second, "m1").empty());
  EXPECT_TRUE(TypedAnswers(second, "m2").empty());
  EXPECT_EQ(TypedAnswers(second, "i1"), std::vector<std::string>{"2"});
  EXPECT_EQ(second->ContactCount(), 1u) << "nothing of the first uin's chats";
}

// The page of a window of "1" logs in as "2" while "1" still has work in it.
// A new window of "1" then takes it over: everything goes out once, under
// "1", and the answers are typed into that window only. Or none comes: the
// work is held for an hour (the service keeps failing) and then released
// with the ERROR record. The window goes on as "2" either way.
TEST_F(ReloginTest, TheFirstUinsWorkIsHeldWhenItsPageLogsInAsAnother) {
  struct Row {
    const char* name;
    std::function<void(PageWechat*)> make;  // leaves the work in the window of "1"
    std::vector<std::string> ids;           // the messages of "1"
    const char* dropped;                    // the ERROR record's count without a new window
  };
  const Row rows[] = {
      {"parked messages",
       [this](PageWechat* w) {
         zed_fails = true;
         Got(w, Incoming("zed", "z1"));
         Got(w, Incoming("zed", "z2"));
         ServeFor(2000);
         ASSERT_EQ(w->GetAccount()->FindOrAddContact("zed", "").parkedMsgs.size(), 2u);
       },
       {"z1", "z2"},
       "2 messages and 0 media files dropped"},
      {"queued media",
       [this](PageWechat* w) {
         unreachable = true;  // for the failure text of the picture that never downloads
         Got(w, Picture("p1"));
         ASSERT_EQ(w->GetAccount()->m_fileQueue.size(), 1u);
       },
       {"p1"},
       "1 messages and 0 media files dropped"},
      {"a queued batch",
       [this](PageWechat* w) {
         Got(w, Incoming("mona", "m1"));
         hold_.insert(http_.sent.back().id);
         Got(w, Incoming("mona", "m2"));
         Got(w, Incoming("mona", "m3"));
       },
       {"m1", "m2", "m3"},
       "3 messages and 0 media files dropped"},
      {"a batch waiting for its resend",
       [this](PageWechat* w) {
         unreachable = true;
         Got(w, Incoming("mona", "m1"));
         Serve();
         ASSERT_FALSE(w->GetAccount()->m_msgUploader.IsInFlight());
       },
       {"m1"},
       "1 messages and 0 media files dropped"},
      {"a batch on the wire",
       [this](PageWechat* w) {
         Got(w, Incoming("mona", "m1"));
         hold_.insert(http_.sent.back().id);
       },
       {"m1"},
       "1 messages and 0 media files dropped"},
  };
  int round = 0;
  for (const Row& row : rows) {
    for (const bool new_window : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (new_window ? ", then a new window of 1" : ", and no new window"));
      Reset();
      const std::string own = "i" + std::to_string(++round);
      const size_t errors_before = logs_.Find(google::GLOG_ERROR, "wechat account released").size();
      PageWechat* window = OpenAccount("1");
      row.make(window);
      Login(window, "2", "n2");
      cef::testing::PumpUntilIdle();
      manager_->SetChannelId("2", 32);
      ASSERT_EQ(window->GetUin().ToString(), "2");
      EXPECT_EQ(window->ContactCount(), 0u);
      EXPECT_TRUE(window->GetAccount()->IsIdle());
      Got(window, Incoming("ivy", own));

      PageWechat* heir = nullptr;
      if (new_window) {
        heir = Open(true);
        Login(heir, "1", "n1");
        cef::testing::PumpUntilIdle();
        manager_->SetChannelId("1", 31);
        // The picture is fetched again through the new page.
        if (!heir->GetAccount()->m_fileQueue.empty())
          heir->GetAccount()->m_fileProcessor.OnDownloadComplete(heir->GetAccount()->m_fileQueue.front().fileId, "",
                                                                 "/img/p1.png");
      } else {
        ServeFor(kClosedAccountDeadlineMs + 4000);
        const auto errors = logs_.Find(google::GLOG_ERROR, "wechat account released");
        EXPECT_EQ(errors.size(), errors_before + 1);
        if (errors.size() == errors_before + 1) {
          EXPECT_NE(errors.back().message.find(": 1, " + std::string(row.dropped)), std::string::npos)
              << errors.back().message;
        }
      }
      zed_fails = false;
      unreachable = false;
      hold_.clear();
      ServeFor(CWechatMsgUploader::kMaxResendPauseMs + 10000);

      for (const std::string& id : row.ids) {
        SCOPED_TRACE(id);
        if (new_window) {
          EXPECT_EQ(taken_under_[id], std::vector<std::string>{"1"});
          EXPECT_EQ(TypedAnswers(heir, id), std::vector<std::string>{"1"});
        } else {
          // Dropped; a push still on the wire at the release may have reached the service.
          EXPECT_LE(taken_under_[id].size(), 1u);
        }
        for (const std::string& uin : PushedUnder(id)) EXPECT_EQ(uin, "1");
        EXPECT_TRUE(TypedAnswers(window, id).empty());
      }
      EXPECT_EQ(taken_under_[own], std::vector<std::string>{"2"});
      EXPECT_EQ(TypedAnswers(window, own), std::vector<std::string>{"2"});
      if (new_window) {
        EXPECT_EQ(logs_.Find(google::GLOG_ERROR, "wechat account released").size(), errors_before);
      }
      manager_->LogoutAllWechats(0);
      cef::testing::PumpUntilIdle();
      ServeFor(4000);
    }
  }
}

}  // namespace
}  // namespace wechat_window_test
