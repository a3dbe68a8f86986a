// Group mentions of an account: answered within two minutes they are
// dropped, else they move to the reply list that the workbench shows.
#include <functional>

#include "LogCapture.h"
#include "wechat/HeadImageUrlCache.h"
#include "wechat_account_fixture.h"

namespace account_test {
namespace {

constexpr char kGroup[] = "Team 群";

// A group text from a member; mentions the own name when ait.
Json::Value GroupEntry(const std::string& group, const std::string& content, const std::string& msgId, int createTime,
                       bool ait, const std::string& senderHead) {
  // Starts from the fixture's single-chat entry and turns it into a group one: ToUserName gets the
  // "@@" prefix, FromUserName is removed, and the sender's nick and head image go in GroupNick and
  // GroupHeadImgUrl.
  Json::Value entry = Entry(group, content, msgId);
  entry["IsChatRoom"] = true;
  entry["ToUserName"] = "@@" + group;
  entry.removeMember("FromUserName");
  entry["CreateTime"] = createTime;
  entry["GroupNick"] = "Bob";
  entry["GroupHeadImgUrl"] = senderHead;
  entry["OwnNick"] = kNick;
  entry["isAit"] = ait;
  // Only a mention carries exAitMsg; an own message has isAit false and no exAitMsg.
  if (ait) entry["exAitMsg"] = content;
  return entry;
}

class MentionTest : public WechatAccountTest {
 protected:
  // A mention read now; its sender's head image address is unique per test.
  void Mention(const std::string& content, const std::string& msgId, int createTime,
               const std::string& group = kGroup) {
    // All mentions in one test share the sender head address, so a cache entry that a test puts
    // covers every mention it reads.
    m_account->OnMessages(List({GroupEntry(group, content, msgId, createTime, true, SenderHead())}));
  }
  void Own(const std::string& group) {
    // The counter gives each own message its own id, so no two share one across the loop cases.
    Json::Value own = GroupEntry(group, "收到", "own-" + std::to_string(++m_own), 5, false, "");
    own["IsSend"] = true;
    m_account->OnMessages(List({own}));
  }
  std::string SenderHead() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Built from the running test's name, so the address differs between tests and a cache entry
    // or download from one test does not carry into another.
    return std::string("https://wx.example.test/head/") + info->name();
  }
  // Takes an absolute offset from the case start: with m_elapsed at 1000, At(120000) advances by
  // 119000. Offsets must not go backwards, since the difference is unsigned.
  void At(uint64_t offset) {
    win32::testing::AdvanceTime(offset - m_elapsed);
    m_elapsed = offset;
  }
  // Each call starts with the ten characters "replyList ", which is why the JSON is read from
  // substr(10).
  std::vector<std::string> ReplyLists() const { return m_app.Calls("replyList "); }

  uint64_t m_elapsed = 0;
  int m_own = 0;
};

// Own messages and sweeps around the two minutes, from a mention at T.
TEST_F(MentionTest, AMentionIsDroppedWhenAnsweredWithinTwoMinutesElseItMoves) {
  // Each case gives when the own message comes (0 for none), its group, when the sweep runs, and
  // whether the mention should reach the reply list.
  struct Case {
    const char* name;
    uint64_t own_at;  // 0: no own message
    const char* own_group;
    uint64_t sweep_at;
    bool moved;
  };
  // An answer at 119999 ms is in time even with a later sweep, and one at exactly 120000 is too
  // late. A sweep at 119999 keeps the mention pending, and one at 120000 moves it.
  const Case cases[] = {
      {"answered at +119999", 119999, kGroup, 122000, false},
      {"answered at +120000", 120000, kGroup, 120000, true},
      {"answered in another group", 1000, "Other", 120000, true},
      {"swept at +119999", 0, "", 119999, false},
      {"swept at +120000", 0, "", 120000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The account is reused by every case, so pending mentions, the reply list and the offset are
    // reset by hand.
    m_account->m_mentions.clear();
    m_account->m_replyList.clear();
    m_elapsed = 0;
    Mention("@小王\n请看一下", "m1", 100);
    // Drops the calls made while reading the mention, so ReplyLists counts only what the sweep
    // sends.
    m_app.calls.clear();
    if (c.own_at) {
      At(c.own_at);
      Own(c.own_group);
    }
    At(c.sweep_at);
    m_account->ExpireMentions();
    EXPECT_EQ(m_account->m_replyList.size(), c.moved ? 1u : 0u);
    EXPECT_EQ(ReplyLists().size(), c.moved ? 1u : 0u);
    win32::testing::AdvanceTime(200000);  // the next case starts later
  }
}

TEST_F(MentionTest, OneSweepMovesSeveralMentionsAndSendsTheListOnce) {
  // Mentions arrive out of CreateTime order and in two groups; the sent list is ordered by
  // CreateTime regardless of group.
  Mention("@小王，在吗", "m10", 10);
  Mention("@小王&nbsp;hi", "m30", 30, "Other");
  Mention("@小王<br/>明天", "m20", 20);
  Mention("@小王：第二条", "m20b", 20);  // same CreateTime: both stay
  At(1000);
  // Read at offset 1000, so at the 120000 sweep it is only 119000 ms old and stays pending.
  Mention("@小王!", "young", 40);
  m_app.calls.clear();
  At(120000);
  m_account->ExpireMentions();
  ASSERT_EQ(ReplyLists().size(), 1u);
  EXPECT_EQ(m_account->m_mentions.size(), 1u);  // the young one waits
  const Json::Value list = client_test::ParseJsonText(ReplyLists()[0].substr(10));
  ASSERT_EQ(list.size(), 4u);
  // The list goes out newest first: 30, 20, 20, 10; of the two at 20, m20b, read later, comes
  // first.
  EXPECT_EQ(list[0]["msgTime"].asInt(), 30);
  EXPECT_EQ(list[1]["msgTime"].asInt(), 20);
  EXPECT_EQ(list[2]["msgTime"].asInt(), 20);
  EXPECT_EQ(list[3]["msgTime"].asInt(), 10);
  EXPECT_EQ(list[1]["msgId"].asString(), "m20b");
  EXPECT_EQ(list[1]["msgContent"].asString(), "@小王：第二条");
  EXPECT_EQ(list[1]["groupNick"].asString(), "Bob");
  // No head image was cached or uploaded for this test's sender, so the address is empty.
  EXPECT_EQ(list[1]["groupHeadImgUrl"].asString(), "");
  EXPECT_EQ(list[2]["msgId"].asString(), "m20");
  EXPECT_EQ(list[2]["msgContent"].asString(), "@小王<br/>明天");
  // The sent text equals BuildReplyListJson, so the app gets exactly what the account holds.
  EXPECT_EQ(m_account->BuildReplyListJson().ToString(), ReplyLists()[0].substr(10));

  At(121000);
  // At 121000 the young mention is 120000 ms old, so it moves and the list is sent a second time.
  m_account->ExpireMentions();
  EXPECT_EQ(ReplyLists().size(), 2u);
}

// The reply list keeps the newest REPLY_LIST_MAX entries by CreateTime:
// an older one leaves when a new one comes, one older than all never stays.
TEST_F(MentionTest, TheReplyListKeepsTheNewestEntries) {
  HeadImageUrlCache::Put(SenderHead(), "https://files.example/bob.png");  // no downloads
  const int extra = 5;
  for (int i = 0; i < static_cast<int>(REPLY_LIST_MAX) + extra; ++i) {
    // Out of time order: every fifth mention is the newest so far.
    const int createTime = i % 5 == 0 ? 100000 + i : 1000 + i;
    Mention("@小王 " + std::to_string(i), "id" + std::to_string(i), createTime);
  }
  At(120000);
  m_account->ExpireMentions();
  ASSERT_EQ(m_account->m_replyList.size(), REPLY_LIST_MAX);
  // The oldest five (CreateTime 1001 to 1004 and 1006) left.
  EXPECT_EQ(m_account->m_replyList.begin()->second.CreateTime, 1007);
  EXPECT_EQ(m_account->m_replyList.rbegin()->second.CreateTime, 100000 + 200);

  // CreateTime 5 is older than every kept entry, so this one is not kept. late-new pushes out
  // 1007, leaving 1008 as the oldest.
  Mention("@小王 late", "late-old", 5);
  Mention("@小王 late", "late-new", 200000);
  // Both late mentions were read at 120000, so 240000 is exactly two minutes later.
  At(240000);
  m_account->ExpireMentions();
  ASSERT_EQ(m_account->m_replyList.size(), REPLY_LIST_MAX);
  EXPECT_EQ(m_account->m_replyList.begin()->second.CreateTime, 1008);
  EXPECT_EQ(m_account->m_replyList.rbegin()->second.MsgId.ToString(), "late-new");
  const Json::Value list = client_test::ParseJsonText(ReplyLists().back().substr(10));
  ASSERT_EQ(list.size(), REPLY_LIST_MAX);
  // The JSON runs newest first, the reverse of the map's order.
  EXPECT_EQ(list[0]["msgId"].asString(), "late-new");
  EXPECT_EQ(list[static_cast<Json::ArrayIndex>(REPLY_LIST_MAX - 1)]["msgTime"].asInt(), 1008);
}

// The log tells how many entries the list has; the customers' texts stay out.
TEST_F(MentionTest, TheReplyListRecordNamesTheNumberOfEntries) {
  test_support::LogCapture logs;
  Mention("@小王 我的订单号 8812", "m1", 1);
  Mention("@小王 电话 13800000000", "m2", 2);
  At(120000);
  m_account->ExpireMentions();
  const auto records = logs.Find(google::GLOG_INFO, "update reply list: ");
  ASSERT_EQ(records.size(), 1u);
  // Only the count goes in the record; the checks below make sure neither message text reaches any
  // log line.
  EXPECT_EQ(records[0].message, "update reply list: 2 entries");
  EXPECT_EQ(logs.AllText().find("8812"), std::string::npos);
  EXPECT_EQ(logs.AllText().find("13800000000"), std::string::npos);
}

TEST_F(MentionTest, TheAgeSurvivesTheTickCountWrapping) {
  // The tick count stands 60 s before it wraps.
  win32::testing::AdvanceTime(static_cast<uint32_t>(0u - 60000u - GetTickCount()));
  Mention("@小王 hi", "w", 1);
  // The tick count has now wrapped to 59999; the age must still come out as 119999 and keep the
  // mention pending.
  win32::testing::AdvanceTime(119999);
  m_account->ExpireMentions();
  EXPECT_TRUE(m_account->m_replyList.empty());
  win32::testing::AdvanceTime(1);
  m_account->ExpireMentions();
  EXPECT_EQ(m_account->m_replyList.size(), 1u);
}

TEST_F(MentionTest, TakeMention) {
  // The name is followed by Unicode spaces instead of an ASCII one.
  Mention("@小王\u2005a", "m1", 1);
  Mention("@小王\u3000b", "m2", 2);
  At(120000);
  m_account->ExpireMentions();
  m_app.calls.clear();

  WechatMsg taken;
  taken.MsgId = "untouched";
  // An unknown id returns false, leaves the output untouched and sends no new list.
  EXPECT_FALSE(m_account->TakeMention("unknown", &taken));
  EXPECT_EQ(taken.MsgId.ToString(), "untouched");
  EXPECT_EQ(m_account->m_replyList.size(), 2u);
  EXPECT_EQ(ReplyLists().size(), 1u);

  // Taking m1 removes it from the reply list and sends the list again with only m2.
  EXPECT_TRUE(m_account->TakeMention("m1", &taken));
  EXPECT_EQ(taken.MsgId.ToString(), "m1");
  EXPECT_EQ(taken.ToUserName.ToString(), std::string("@@") + kGroup);
  ASSERT_EQ(ReplyLists().size(), 2u);
  const Json::Value list = client_test::ParseJsonText(ReplyLists()[1].substr(10));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["msgId"].asString(), "m2");
}

TEST_F(MentionTest, ACachedSenderHeadImageStartsNoDownload) {
  // With the cache filled, the mention takes the cached address at once.
  HeadImageUrlCache::Put(SenderHead(), "https://files.example/bob.png");
  Mention("@小王?", "m1", 1);
  EXPECT_EQ(DownloadOf(SenderHead()), 0);
  ASSERT_EQ(m_account->m_mentions.size(), 1u);
  EXPECT_EQ(m_account->m_mentions.front().groupHeadUrl.ToString(), "https://files.example/bob.png");
}

// The sender's uploaded head image reaches a pending mention or a reply-list
// entry; a failed upload changes nothing.
TEST_F(MentionTest, TheSenderHeadImageUpload) {
  struct Case {
    const char* name;
    bool moved_first;
    bool success;
  };
  const Case cases[] = {
      {"pending, uploaded", false, true},
      {"pending, failed", false, false},
      {"in the reply list, uploaded", true, true},
      {"in the reply list, failed", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_account->m_mentions.clear();
    m_account->m_replyList.clear();
    // A fresh head address per case, so an earlier case's upload in the cache cannot spare this
    // case its download.
    const std::string head = SenderHead() + "/" + std::to_string(++n);
    m_elapsed = 0;
    m_account->OnMessages(List({GroupEntry(kGroup, "@小王。", "m", 1, true, head)}));
    const int download = DownloadOf(head);
    ASSERT_NE(download, 0);
    if (c.moved_first) {
      At(120000);
      m_account->ExpireMentions();
    }
    m_app.calls.clear();
    const std::string uploaded = c.success ? "https://files.example/" + std::to_string(n) + ".png" : "";
    // A failed upload passes an empty address and path; the entry and the cache then hold an empty
    // address.
    m_account->OnFileProcessed(download, c.success, uploaded, c.success ? "/img/h.png" : "");
    const WechatMsg& entry =
        c.moved_first ? m_account->m_replyList.begin()->second : m_account->m_mentions.front();
    EXPECT_EQ(entry.groupHeadUrl.ToString(), uploaded);
    EXPECT_EQ(HeadImageUrlCache::Get(head).ToString(), uploaded);
    // The list is sent again only when an entry already in the reply list gets its head image; a
    // pending mention changes without a send.
    EXPECT_EQ(ReplyLists().size(), c.moved_first && c.success ? 1u : 0u);
    win32::testing::AdvanceTime(200000);
  }
}

}  // namespace
}  // namespace account_test
