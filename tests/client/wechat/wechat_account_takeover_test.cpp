// The chain of hand-overs between accounts of one uin: a push on the wire of
// an account whose work was taken over goes first, and an account that
// leaves the chain leaves no pointer to itself behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wechat_account_fixture.h"

namespace {

using namespace account_test;

// A, the fixture's account, has m1 of mona on the wire; B took A's work
// over and C took B's, as when the same uin logged in in three windows one
// after the other.
class TakeOverChainTest : public WechatAccountTest {
 protected:
  void Build() {
    m_c.reset();
    m_b.reset();
    m_account = std::make_unique<CWechatAccount>(&m_downloader, &m_window, &m_app, &m_client);
    m_client.sent.clear();
    Ready();
    Known("mona", 57);
    m_account->OnMessages(List({Entry("mona", "q1", "m1")}));
    ASSERT_EQ(Pushes().size(), 1u);
    m_inFlight = Pushes().back()->id;
    m_b = NewAccount();
    m_b->TakeOver(*m_account);
    m_c = NewAccount();
    m_c->TakeOver(*m_b);
  }

  std::unique_ptr<CWechatAccount> NewAccount() {
    auto account = std::make_unique<CWechatAccount>(&m_downloader, &m_window, &m_app, &m_client);
    account->m_uin = kUin;
    account->m_channelId = 31;
    return account;
  }

  // The client_msg_ids of each push after m1's first, space-separated.
  std::vector<std::string> LaterPushes() const {
    std::vector<std::string> pushes;
    const auto sent = Pushes();
    for (size_t i = 1; i < sent.size(); ++i) {
      const Json::Value body = client_test::ParseJsonText(sent[i]->request.post);
      std::string ids;
      for (const Json::Value& msg : body["msgs"]) ids += (ids.empty() ? "" : " ") + msg["client_msg_id"].asString();
      pushes.push_back(ids);
    }
    return pushes;
  }

  int m_inFlight = 0;
  std::unique_ptr<CWechatAccount> m_b;
  std::unique_ptr<CWechatAccount> m_c;
};

// Whichever account leaves while m1 is on the wire, the chain keeps its
// order: the account at its end holds its pushes back until m1 is answered,
// and after a failure sends m1 ahead of its own m3.
TEST_F(TakeOverChainTest, ThePushOnTheWireGoesFirstWhoeverLeaves) {
  const struct {
    const char* name;
    char leaves;  // 'A', 'B', 'C' or none
    bool fails;   // m1's transfer fails, else it is answered
    std::vector<std::string> pushes;
  } cases[] = {
      {"nobody leaves, m1 fails", 0, true, {"m1 m3"}},
      {"nobody leaves, m1 is answered", 0, false, {"m3"}},
      {"the middle one leaves, m1 fails", 'B', true, {"m1 m3"}},
      {"the last one leaves, m1 fails and goes on from the middle one", 'C', true, {"m1 m3"}},
      {"the first one leaves with m1 on the wire", 'A', false, {"m3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    if (c.leaves == 'B') m_b.reset();
    if (c.leaves == 'C') m_c.reset();
    CWechatAccount& end = m_account->Holder();
    ASSERT_EQ(&end, c.leaves == 'C' ? m_b.get() : m_c.get());
    WechatContact& mona = end.FindOrAddContact("mona", "");
    mona.dialogId = 57;
    mona.userId = "user-57";
    end.OnMessages(List({Entry("mona", "q3", "m3")}));
    EXPECT_EQ(LaterPushes(), std::vector<std::string>{}) << "pushed while m1 is on the wire";
    if (c.leaves == 'A') {
      m_account.reset();  // as at the deadline; the manager then wakes the end of the chain
      end.m_msgUploader.Append({});
    } else {
      m_client.Answer(m_inFlight, c.fails ? 2 : 0, c.fails ? "" : R"({"error_code":0})");
      EXPECT_TRUE(m_account->IsIdle());
    }
    EXPECT_EQ(LaterPushes(), c.pushes);
  }
}

// An account that logs in as another uin leaves the chain: its own pushes
// are not held back, and m1's failed batch goes on from the account that
// still holds the first uin.
TEST_F(TakeOverChainTest, AnAccountThatLogsInAsAnotherUinLeavesTheChain) {
  Build();
  m_c->ResetForLogin("99");
  EXPECT_EQ(m_b->GetHeir(), nullptr);
  EXPECT_EQ(&m_account->Holder(), m_b.get());
  m_c->m_uin = "99";
  m_c->m_channelId = 31;
  m_c->FindOrAddContact("ivy", "").dialogId = 58;
  m_c->OnMessages(List({Entry("ivy", "q9", "i1")}));
  EXPECT_EQ(LaterPushes(), std::vector<std::string>{"i1"});
  m_client.Answer(m_inFlight, 2, "");
  EXPECT_EQ(LaterPushes(), (std::vector<std::string>{"i1", "m1"}));
  const Json::Value body = client_test::ParseJsonText(Pushes().back()->request.post);
  EXPECT_EQ(body["wx_uin"].asString(), kUin);
  EXPECT_TRUE(m_account->IsIdle());
}

}  // namespace
