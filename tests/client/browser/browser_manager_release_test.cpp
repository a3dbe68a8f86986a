// A closed WeChat window gives up its account: at the first sweep once no
// request of it is in flight or waiting, at the latest after the longest
// resend pause. The window stays on the closed list, and nothing reaches the
// destroyed account afterwards.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "services/ResendPause.h"
#include "wechat_browser_window_fixture.h"

namespace wechat_window_test {
namespace {

constexpr char kOk[] = R"({"error_code":0})";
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

// Work of an account that makes a request.
struct Work {
  const char* name;
  std::function<void(PageWechat*)> start;
};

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

class AccountReleaseTest : public WechatWindowTest {
 protected:
  void SetUp() override {
    WechatWindowTest::SetUp();
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L"tk");
  }
  // A logged-in window whose account has a chat with dialog id 57.
  PageWechat* OpenAccount(const std::string& uin) {
    PageWechat* window = Open(true);
    Login(window, uin, "n" + uin);
    window->AddContact("mona", "", 57);
    window->GetAccount()->m_channelId = 31;
    return window;
  }
  void CloseWindow(PageWechat* window) {
    manager_->CloseWechat(window->GetUin(), window->GetNick());
    cef::testing::PumpUntilIdle();
    EXPECT_FALSE(IsOpen(window));
  }
  bool IsOnClosedList(CBrowserWindow* window) const {
    const auto closed = manager_->GetClosedWindows();
    return std::find(closed.begin(), closed.end(), window) != closed.end();
  }
  // A logged-in window that starts the work, which makes a request, and
  // closes.
  PageWechat* StartAndClose(const Work& work) {
    PageWechat* window = OpenAccount("1");
    const size_t before = http_.sent.size();
    work.start(window);
    EXPECT_GT(http_.sent.size(), before) << "no request";
    EXPECT_TRUE(window->IsAccountBusy());
    CloseWindow(window);
    return window;
  }
};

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

// Work that is never answered: the account leaves after the longest resend
// pause; the late answer and the pause's timer reach nothing.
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

}  // namespace
}  // namespace wechat_window_test
