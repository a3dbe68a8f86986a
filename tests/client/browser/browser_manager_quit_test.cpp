// A quit drops nothing silently: what the WeChat accounts still hold when
// the manager goes at the program's end (open windows, closed ones and
// accounts held after a close or another login) is counted then, with one
// ERROR record per uin; what was delivered during the quit's wait is not.
#include <functional>
#include <string>
#include <vector>

#include "held_account_fixture.h"

namespace wechat_window_test {
namespace {

class QuitTest : public HeldAccountTest {
 protected:
  // A fresh manager and service for the next case.
  void Restart() {
    if (manager_) EndManager();
    NewManager();
    answered_.clear();
    hold_.clear();
    unreachable = false;
    zed_fails = false;
    logs_.Clear();
  }
  // Pushes are refused: m1 waits for its resend, the others queue behind it.
  void Refused(PageWechat* window, int count) {
    unreachable = true;
    for (int i = 1; i <= count; ++i) {
      Got(window, Incoming("mona", window->GetUin().ToString() + "m" + std::to_string(i)));
      Serve();
    }
  }
  void Quit() {
    manager_->CloseAll();
    cef::testing::PumpUntilIdle();
  }
  // "uin, n messages and m media files dropped" of each record at the end.
  std::vector<std::string> DroppedAtExit() const {
    std::vector<std::string> records;
    const std::string lead = "wechat account released at exit: ";
    for (const auto& error : logs_.Find(google::GLOG_ERROR, lead)) records.push_back(error.message.substr(lead.size()));
    return records;
  }
};

TEST_F(QuitTest, EveryUinWithUndeliveredWorkGetsOneRecord) {
  struct Case {
    const char* name;
    std::function<void()> before_quit;
    std::function<void()> during_quit;  // before the manager goes
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"five messages in the push queue and one waiting for its dialog id",
       [this] {
         PageWechat* window = ParkAfterAFailedAnswer();
         Refused(window, 5);
       },
       [] {}, {"1, 6 messages and 0 media files dropped"}},
      {"messages in the push queue", [this] { Refused(OpenAccount("1"), 3); }, [] {},
       {"1, 3 messages and 0 media files dropped"}},
      {"a message waiting for its dialog id", [this] { ParkAfterAFailedAnswer(); }, [] {},
       {"1, 1 messages and 0 media files dropped"}},
      {"a message waiting for the channel id",
       [this] {
         PageWechat* window = OpenAccount("1");
         window->GetAccount()->m_channelId = 0;
         Got(window, Incoming("mona", "m1"));
         ASSERT_EQ(window->GetAccount()->FindOrAddContact("mona", "").parkedMsgs.size(), 1u);
       },
       [] {}, {"1, 1 messages and 0 media files dropped"}},
      {"a picture waiting for its download", [this] { Got(OpenAccount("1"), Picture("p1")); }, [] {},
       {"1, 0 messages and 1 media files dropped"}},
      {"a picture and a text waiting for a dialog id",
       [this] {
         PageWechat* window = ParkAfterAFailedAnswer();
         Got(window, Picture("p1", "zed"));
         ASSERT_EQ(window->GetAccount()->FindOrAddContact("zed", "").parkedMsgs.size(), 2u);
       },
       [] {}, {"1, 1 messages and 1 media files dropped"}},
      {"a picture waiting for the channel id",
       [this] {
         PageWechat* window = OpenAccount("1");
         window->GetAccount()->m_channelId = 0;
         Got(window, Picture("p1"));
         ASSERT_EQ(window->GetAccount()->FindOrAddContact("mona", "").parkedMsgs.size(), 1u);
       },
       [] {}, {"1, 0 messages and 1 media files dropped"}},
      {"a held account of a window closed before the quit",
       [this] {
         OpenAccount("1");
         PageWechat* closed = OpenAccount("2");
         Refused(closed, 1);
         CloseWindow(closed);
         ASSERT_NE(closed->GetAccount(), nullptr);
       },
       [] {}, {"2, 1 messages and 0 media files dropped"}},
      {"two accounts of one uin: a push in flight in the one a new window took over, a message queued in the new one",
       [this] {
         PageWechat* first = OpenAccount("1");
         Got(first, Incoming("mona", "m1"));  // pushed at once
         hold_.insert(http_.sent.back().id);
         PageWechat* heir = Open(true);
         Login(heir, "1", "n1");
         cef::testing::PumpUntilIdle();
         ASSERT_FALSE(IsOpen(first));
         manager_->SetChannelId("1", 31);
         Got(heir, Incoming("mona", "m2"));  // waits behind m1
         ASSERT_NE(first->GetAccount(), nullptr);
       },
       [] {}, {"1, 2 messages and 0 media files dropped"}},
      {"two accounts",
       [this] {
         Refused(OpenAccount("1"), 2);
         Refused(OpenAccount("2"), 1);
       },
       [] {}, {"1, 2 messages and 0 media files dropped", "2, 1 messages and 0 media files dropped"}},
      {"everything delivered", [this] { Got(OpenAccount("1"), Incoming("mona", "m1")); }, [] {}, {}},
      {"a push in flight answered during the quit's wait",
       [this] {
         Got(OpenAccount("1"), Incoming("mona", "m1"));
         hold_.insert(http_.sent.back().id);
       },
       [this] {
         hold_.clear();
         Serve();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    c.before_quit();
    Serve();
    Quit();
    EXPECT_TRUE(manager_->GetWechatWindows().empty());
    c.during_quit();
    EXPECT_EQ(DroppedAtExit(), std::vector<std::string>{}) << "counted before the manager goes";
    EndManager();
    EXPECT_EQ(DroppedAtExit(), c.records);
  }
}

}  // namespace
}  // namespace wechat_window_test
