// The WeChat window between its page and the browser manager: page commands,
// events to the page, login and logout, the tick and the unread flag.
#include "wechat_browser_window_fixture.h"

#include <functional>
#include <map>
#include <set>

#include "DeploymentSettings.h"
#include "services/ServiceUrls.h"

namespace wechat_window_test {
namespace {

// Commands of the page reach the window's own handling.
TEST_F(WechatWindowTest, PageCommandsReachTheWindow) {
  PageWechat* window = Open();
  ASSERT_TRUE(window->GetBrowser());
  EXPECT_EQ(Query(window, R"({"type":"Wxlogin","values":{"uin":"11","nick":"Ann","headImg":"/h"}})"),
            std::vector<std::string>{"success Wxlogin success."});
  EXPECT_EQ(window->GetUin().ToString(), "11");
  EXPECT_EQ(window->GetNick().ToString(), "Ann");

  Query(window, R"({"type":"WxSwitchContacts","values":{"NickName":"g"}})");
  const auto switched = logs_.Find(google::GLOG_INFO, "switch contact: ");
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0].message, R"(switch contact: {"NickName":"g"})");

  Query(window, R"({"type":"WxJumpError","values":{"contact":true,"position":true}})");
  EXPECT_TRUE(logs_.Find(google::GLOG_ERROR, "Jump Error").empty());
  Query(window, R"({"type":"WxJumpError","values":{"contact":true,"position":false}})");
  const auto jump = logs_.Find(google::GLOG_ERROR, "Jump Error");
  ASSERT_EQ(jump.size(), 1u);
  EXPECT_EQ(jump[0].message, "Jump Error: contact-1, postion-0");
}

// Each operation's event and argument; nothing without a browser.
TEST_F(WechatWindowTest, OperationsSendTheirEventToThePage) {
  struct Case {
    const char* name;
    std::function<void(PageWechat*)> call;
    Log expected;
  };
  const Case cases[] = {
      {"download", [](PageWechat* w) { w->Download("https://wx.example/f?x=1"); },
       {"KSdownload https://wx.example/f?x=1"}},
      {"robot send", [](PageWechat* w) { w->RobotSendMsg("@u1", "hi"); },
       {R"(WxRobotSendMsg {"ToUserName":"@u1","text":"hi"})"}},
      {"click by name", [](PageWechat* w) { w->ClickItemByName("Bob", "B"); },
       {R"(WxItemClick {"NickName":"Bob","RemarkName":"B"})"}},
      {"click by user name", [](PageWechat* w) { w->ClickItemByUserName("@u2"); },
       {R"(WxItemClick {"ToUserName":"@u2"})"}},
      {"jump", [](PageWechat* w) { w->JumpChatPosition("@@g", "m1", "G", "R"); },
       {R"(WxJumpChatPosition {"MsgId":"m1","NickName":"G","RemarkName":"R","UserName":"@@g"})"}},
      {"tick", [](PageWechat* w) { w->TickTock(); }, {"WxTickTock -"}},
      // The current chat has no entry yet: it is added with dialog id 0.
      {"insert into a chat without id", [](PageWechat* w) { w->SetCurrentChat("g", "", 0, "@@g"); w->InsertText(0, "t"); },
       {R"(WxinsertText {"txt":"t"})"}},
      {"insert into another chat", [](PageWechat* w) { w->SetCurrentChat("g", "", 0, "@@g"); w->InsertText(5, "t"); },
       {}},
      {"insert by the entry's id",
       [](PageWechat* w) {
         w->AddContact("g", "r", 5);
         w->SetCurrentChat("g", "r", 0, "@@g");
         w->InsertText(5, "t");
       },
       {R"(WxinsertText {"txt":"t"})"}},
      {"reply into the current chat",
       [](PageWechat* w) {
         w->AddContact("g", "", 5);
         w->SetCurrentChat("g", "", 5, "@@g");
         w->SendReply(5, "ok", false);
       },
       {R"(WxRobotSendMsg {"ToUserName":"@@g","text":"ok"})"}},
      {"reply into another chat",
       [](PageWechat* w) {
         w->AddContact("g", "", 5);
         w->SetCurrentChat("g", "", 5, "@@g");
         w->SendReply(6, "ok", true);
       },
       {}},
      {"reply without user name",
       [](PageWechat* w) {
         w->SetCurrentChat("g", "", 0, "");
         w->SendReply(0, "ok", true);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWechat* window = Open();
    MarkEvents();
    c.call(window);
    EXPECT_EQ(Events(Id(window)), c.expected);

    cef::testing::FailNextBrowserCreation();
    PageWechat* bare = Open();
    ASSERT_FALSE(bare->GetBrowser());
    const size_t sent = cef::testing::Deliveries().size();
    c.call(bare);
    EXPECT_EQ(cef::testing::Deliveries().size(), sent);
  }
}

// A login closes another window of the account and starts the tick.
TEST_F(WechatWindowTest, LoginClosesTheOtherWindowOfTheAccountAndStartsTheTick) {
  PageWechat* first = Open();
  PageWechat* other = Open();
  Login(first, "1", "a");
  Login(other, "2", "b");
  PageWechat* second = Open();
  Login(second, "1", "a");
  cef::testing::PumpUntilIdle();
  EXPECT_FALSE(IsOpen(first));
  EXPECT_TRUE(IsOpen(second));
  EXPECT_TRUE(IsOpen(other));
  EXPECT_EQ(logs_.Find(google::GLOG_INFO, "wechat closing: ").size(), 1u);

  MarkEvents();
  win32::testing::AdvanceTime(1999);
  EXPECT_EQ(Events(Id(second)), Log{});
  win32::testing::AdvanceTime(1);
  EXPECT_EQ(Events(Id(second)), Log{"WxTickTock -"});
  win32::testing::AdvanceTime(4000);
  EXPECT_EQ(Events(Id(second)).size(), 3u);
  // The render process takes the tick in.
  size_t received = 0;
  for (const auto& message : cef::testing::ReceivedMessages())
    received += message.browser_id == Id(second) && message.name == "wechat:on:WxTickTock";
  EXPECT_EQ(received, 3u);

  // A second login replaces the timer: still one tick per period.
  win32::testing::AdvanceTime(500);
  Login(second, "1", "a");
  MarkEvents();
  win32::testing::AdvanceTime(1999);
  EXPECT_EQ(Events(Id(second)), Log{});
  win32::testing::AdvanceTime(1);
  EXPECT_EQ(Events(Id(second)), Log{"WxTickTock -"});
  win32::testing::AdvanceTime(2000);
  EXPECT_EQ(Events(Id(second)).size(), 2u);
  EXPECT_TRUE(logs_.Find(google::GLOG_ERROR, "set timer fail").empty());
}

// The tick's timer procedure asks only a window that is alive now and owns
// the host window; user data naming anything else is not touched.
TEST_F(WechatWindowTest, TheTickIgnoresHostWindowsWithoutALiveWindow) {
  PageWechat* window = Open();
  PageWechat* other = Open();
  const HWND host = window->GetHostWindow();
  std::uintptr_t not_a_window[8] = {};  // no object here: a read of its type faults
  auto* freed = new std::uintptr_t[8]();
  const auto gone = reinterpret_cast<LONG_PTR>(freed);
  delete[] freed;
  struct Case {
    const char* name;
    LONG_PTR user_data;
    UINT_PTR id;
    bool ticks;
  };
  const Case cases[] = {
      {"its own window", reinterpret_cast<LONG_PTR>(window), TIMER_WECHAT_TICK, true},
      {"another timer id", reinterpret_cast<LONG_PTR>(window), TIMER_WECHAT_TICK + 1, false},
      {"another window's host", reinterpret_cast<LONG_PTR>(other), TIMER_WECHAT_TICK, false},
      {"no object", reinterpret_cast<LONG_PTR>(not_a_window), TIMER_WECHAT_TICK, false},
      {"a freed object", gone, TIMER_WECHAT_TICK, false},
      {"nothing", 0, TIMER_WECHAT_TICK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowLongPtrW(host, GWLP_USERDATA, c.user_data);
    MarkEvents();
    CWechatBrowserWindow::TickTimerProc(host, WM_TIMER, c.id, 0);
    EXPECT_EQ(Events().size(), c.ticks ? 1u : 0u);
  }
  SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
}

TEST_F(WechatWindowTest, ALoginWithoutHostWindowHasNoTick) {
  manager()->fail_next_host = true;
  auto* window = static_cast<PageWechat*>(manager_->CreateWechatWindow());
  ASSERT_EQ(window->GetHostWindow(), nullptr);
  window->OnWechatLogin(nullptr, "1", "a", "/h");
  EXPECT_EQ(window->GetUin().ToString(), "1");
  EXPECT_EQ(logs_.Find(google::GLOG_ERROR, "set timer fail").size(), 1u);
}

// A logout tells the workbench and closes the window that reported it.
TEST_F(WechatWindowTest, ALogoutClosesTheReportingWindow) {
  struct Case {
    const char* name;
    const char* own_uin;  // null: never logged in
    const char* reported;
    const char* told;
  };
  const Case cases[] = {
      {"given uin", "1", "1", "loginOut 1"},
      {"back at the login page", "1", "", "loginOut 1"},
      {"never logged in", nullptr, "", "loginOut "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWechat* bystander = Open();  // never logged in: empty names
    PageWechat* window = Open();
    if (c.own_uin) Login(window, c.own_uin, "a");
    log_.clear();
    if (*c.reported) {
      Query(window, std::string(R"({"type":"WxloginOut","values":{"uin":")") + c.reported + R"("}})");
    } else {  // the page went back to the login page
      cef::testing::Navigate(Id(window), std::string(WECHAT_ORIGIN_2) + "?&lang=zh_CN");
      cef::testing::PumpUntilIdle();
      cef::testing::EndLoad(Id(window));
    }
    cef::testing::PumpUntilIdle();
    EXPECT_EQ(Only("loginOut"), Log{c.told});
    EXPECT_FALSE(IsOpen(window));
    EXPECT_TRUE(IsOpen(bystander));
    manager_->LogoutAllWechats(0);
    cef::testing::PumpUntilIdle();
  }
}

// New messages mark the account unread unless it is in front.
TEST_F(WechatWindowTest, TheUnreadFlag) {
  PageWechat* front = Open(true);
  PageWechat* back = Open();
  const std::string messages = R"({"type":"WxGotMsg","values":[]})";

  manager_->ShowWechatWindows(true);
  front->SetUnread(1);
  log_.clear();
  Query(front, messages);
  EXPECT_EQ(front->GetUnread(), 0);
  EXPECT_TRUE(Only("updateWechats").empty());

  Query(back, messages);
  EXPECT_EQ(back->GetUnread(), 1);
  ASSERT_EQ(Only("updateWechats").size(), 1u);
  EXPECT_NE(Only("updateWechats")[0].find(R"("unreadCount":1)"), std::string::npos);

  manager_->ShowWechatWindows(false);
  log_.clear();
  Query(front, messages);
  EXPECT_EQ(front->GetUnread(), 1);
  EXPECT_EQ(Only("updateWechats").size(), 1u);
}

// Group-send statistics go out under the page's uin, else the own one.
TEST_F(WechatWindowTest, GroupSendStatistics) {
  CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L"tk");
  struct Case {
    const char* name;
    const char* own_uin;
    const char* page_uin;
    int count;
    const char* sent_uin;  // null: nothing sent
  };
  const Case cases[] = {
      {"page uin", "11", "22", 3, "22"},
      {"own uin", "11", "", 3, "11"},
      {"no uin", nullptr, "", 3, nullptr},
      {"nobody", "11", "22", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWechat* window = Open();
    if (c.own_uin) Login(window, c.own_uin, c.own_uin);
    http_.sent.clear();
    Query(window, std::string(R"({"type":"WxGroupMsgLog","values":{"uin":")") + c.page_uin +
                      R"(","time":1700000000,"userNum":)" + std::to_string(c.count) + "}}");
    if (!c.sent_uin) {
      EXPECT_TRUE(http_.sent.empty());
      continue;
    }
    ASSERT_EQ(http_.sent.size(), 1u);
    EXPECT_EQ(http_.sent[0].request.url,
              FormatBroadcastUrl(9, L"tk", 7, CefString(c.sent_uin).ToWString(), 1700000000, c.count));
  }
}

// A robot text typed into the chat marks its echo; an agent's own does not.
TEST_F(WechatWindowTest, ARobotReplyRecordsItsReplyTask) {
  for (const bool robot : {true, false}) {
    SCOPED_TRACE(robot ? "robot" : "agent");
    PageWechat* window = Open();
    window->AddContact("g", "", 5);
    window->SetCurrentChat("g", "", 5, "@@g");
    MarkEvents();
    window->SendReply(5, "ok", robot);
    EXPECT_EQ(Events(Id(window)), Log{R"(WxRobotSendMsg {"ToUserName":"@@g","text":"ok"})"});
    const auto& tasks = window->GetAccount()->m_replyTasks;
    ASSERT_EQ(tasks.size(), robot ? 1u : 0u);
    if (!robot) continue;
    EXPECT_EQ(tasks.front().dialogId, 5);
    EXPECT_EQ(tasks.front().userName.ToString(), "@@g");
    EXPECT_EQ(tasks.front().text.ToString(), "ok");
    EXPECT_EQ(tasks.front().mark, REPLY_MARK_AGENT_ROBOT);
  }
}

// The workbench's jump to a reply-list entry.
TEST_F(WechatWindowTest, JumpToMention) {
  PageWechat* window = Open(true);
  WechatMsg group;
  group.IsChatRoom = true;
  group.MsgId = "g1";
  group.ToUserName = "@@team";
  group.NickName = "Team";
  group.RemarkName = "T";
  group.CreateTime = 1;
  WechatMsg single = group;
  single.IsChatRoom = false;
  single.MsgId = "s1";
  single.CreateTime = 2;
  window->GetAccount()->AddToReplyList(group);
  window->GetAccount()->AddToReplyList(single);

  struct Case {
    const char* id;
    Log events;
    size_t left;
  };
  const Case cases[] = {
      {"unknown", {}, 2},
      {"s1", {}, 1},
      {"g1", {R"(WxJumpChatPosition {"MsgId":"g1","NickName":"Team","RemarkName":"T","UserName":"@@team"})"}, 0},
      {"g1", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MarkEvents();
    log_.clear();
    manager_->JumpChatPosition(c.id);
    EXPECT_EQ(Events(Id(window)), c.events);
    EXPECT_EQ(window->GetAccount()->m_replyList.size(), c.left);
    EXPECT_EQ(Only("updateReplyList").size(), 1u);  // sent also when nothing was taken
  }
}

// Messages parked for a missing service login or channel id go out with
// the next tick or with the channel id.
TEST_F(WechatWindowTest, ParkedMessagesGoOutOnTheTickAndWithTheChannelId) {
  for (const bool channel_last : {false, true}) {
    SCOPED_TRACE(channel_last ? "channel id set last" : "service login set last");
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, channel_last ? L"tk" : L"");
    PageWechat* window = Open();
    // Another account each time: the first one's push stays on the wire.
    const std::string uin = channel_last ? "2" : "1";
    Login(window, uin, "a");
    if (!channel_last) manager_->SetChannelId(uin, 31);
    window->AddContact("Bob", "", 5);
    http_.sent.clear();
    Query(window, R"({"type":"WxGotMsg","values":[{"MsgId":"m1","MsgType":"text","MsgContent":"hi","WxMsgType":1,)"
                  R"("CreateTime":100,"IsSend":false,"IsChatRoom":false,"Uin":"1","ToUserName":"@own",)"
                  R"("FromUserName":"@bob","NickName":"Bob","RemarkName":"","HeadImgUrl":"/h/bob"}]})");
    auto pushes = [this] {
      size_t n = 0;
      for (const auto& sent : http_.sent) n += sent.request.url == GetMsgPushUrl();
      return n;
    };
    EXPECT_EQ(pushes(), 0u);
    if (channel_last) {
      manager_->SetChannelId(uin, 31);
      EXPECT_EQ(pushes(), 1u);
    } else {
      CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L"tk");
      win32::testing::AdvanceTime(1999);
      EXPECT_EQ(pushes(), 0u);
      win32::testing::AdvanceTime(1);
      EXPECT_EQ(pushes(), 1u);
    }
    manager_->LogoutAllWechats(0);
    cef::testing::PumpUntilIdle();
  }
}

// A reload of the page logs the same account in again: the parked messages
// and the queued media stay, and every message reaches the service exactly
// once. Another account starts empty.
TEST_F(WechatWindowTest, ALoginOfTheSameAccountAgainKeepsWhatWaits) {
  CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L"tk");
  PageWechat* window = Open();
  Login(window, "1", "a");
  window->AddContact("Ann", "", 5);
  const auto got = [&](const std::vector<std::string>& entries) {
    std::string list;
    for (const std::string& entry : entries) list += (list.empty() ? "" : ",") + entry;
    Query(window, R"({"type":"WxGotMsg","values":[)" + list + "]}");
  };
  const auto text = [](const std::string& nick, const std::string& id) {
    return R"({"MsgId":")" + id + R"(","MsgType":"text","MsgContent":"t )" + id +
           R"(","WxMsgType":1,"CreateTime":100,"IsSend":false,"IsChatRoom":false,"Uin":"1","ToUserName":"@own",)"
           R"("FromUserName":"@x","NickName":")" + nick + R"(","RemarkName":"","HeadImgUrl":"https://wx.example.test/h/)" +
           nick + "\"}";
  };
  const std::string picture =
      R"({"MsgId":"m2","MsgType":"img","MsgContent":"https://wx.example.test/img/m2","WxMsgType":3,"CreateTime":100,)"
      R"("IsSend":false,"IsChatRoom":false,"Uin":"1","ToUserName":"@own","FromUserName":"@x","NickName":"Ann",)"
      R"("RemarkName":"","HeadImgUrl":"https://wx.example.test/h/Ann"})";

  // Before the channel id everything parks; with it Ann's go (one push in
  // flight, the picture to its download), Bob waits for his dialog id.
  got({text("Ann", "m1"), picture, text("Bob", "m3")});
  manager_->SetChannelId("1", 31);
  got({text("Ann", "m4"), text("Bob", "m5")});
  const size_t parkedBefore = window->GetAccount()->FindOrAddContact("Bob", "").parkedMsgs.size();
  ASSERT_EQ(parkedBefore, 2u);
  ASSERT_EQ(window->GetAccount()->m_fileQueue.size(), 1u);

  Login(window, "1", "a");  // the page was reloaded
  EXPECT_EQ(window->GetUin().ToString(), "1");
  EXPECT_EQ(window->GetAccount()->m_channelId, 0);
  EXPECT_EQ(window->GetAccount()->FindOrAddContact("Bob", "").parkedMsgs.size(), parkedBefore);
  EXPECT_EQ(window->GetAccount()->m_fileQueue.size(), 1u);
  got({text("Ann", "m6")});
  manager_->SetChannelId("1", 31);

  // The page never completes its downloads: the picture goes as the failure
  // text, Bob asks without a face address and his answer flushes.
  std::set<int> answered;
  const auto answer_pushes = [&] {
    for (bool more = true; more;) {
      more = false;
      for (size_t i = 0; i < http_.sent.size(); ++i) {
        const int id = http_.sent[i].id;
        if (http_.sent[i].request.url != GetMsgPushUrl() || !answered.insert(id).second) continue;
        http_.Answer(id, 0, R"({"error_code":0})");
        more = true;
      }
    }
  };
  answer_pushes();
  win32::testing::AdvanceTime(MEDIA_DOWNLOAD_TIMEOUT_MS + 2000);
  int dialog_request = 0;
  for (const auto& sent : http_.sent)
    if (sent.request.url == GetCreateDialogUrl()) dialog_request = sent.id;
  ASSERT_NE(dialog_request, 0);
  http_.Answer(dialog_request, 0, R"({"error_code":0,"dialog_id":6,"user_id":"u6"})");
  answer_pushes();
  win32::testing::AdvanceTime(4000);
  answer_pushes();

  std::map<std::string, int> pushed;  // client_msg_id -> times
  std::set<int> indexes;
  size_t count = 0;
  for (const auto& sent : http_.sent) {
    if (sent.request.url != GetMsgPushUrl()) continue;
    CefRefPtr<CefValue> body = CefParseJSON(sent.request.post, JSON_PARSER_RFC);
    ASSERT_TRUE(body && body->GetType() == VTYPE_DICTIONARY);
    CefRefPtr<CefListValue> msgs = body->GetDictionary()->GetList("msgs");
    for (size_t i = 0; msgs && i < msgs->GetSize(); ++i) {
      ++pushed[msgs->GetDictionary(i)->GetString("client_msg_id").ToString()];
      indexes.insert(msgs->GetDictionary(i)->GetInt("local_index"));
      ++count;
    }
  }
  EXPECT_EQ(pushed, (std::map<std::string, int>{{"m1", 1}, {"m2", 1}, {"m3", 1}, {"m4", 1}, {"m5", 1}, {"m6", 1}}));
  EXPECT_EQ(indexes.size(), count);

  // Another account in the same window starts from an empty account.
  got({text("Bob", "m7")});
  Login(window, "2", "b");
  EXPECT_EQ(window->ContactCount(), 0u);
  EXPECT_TRUE(window->GetAccount()->m_fileQueue.empty());
}

// A login whose uin is empty or not all digits is refused with an error
// record; the window and its account stay as they were, and no window is
// closed. Empty nick names and head images are taken.
TEST_F(WechatWindowTest, ALoginWithoutANumericUinIsRefused) {
  struct Case {
    const char* name;
    const char* uin;
    const char* nick;
    const char* head;
    bool taken;
  };
  const Case cases[] = {
      {"empty uin", "", "", "/h", false},
      {"empty uin with a nick", "", "a", "/h", false},
      {"letters", "12a4", "a", "/h", false},
      {"sign", "-12", "a", "/h", false},
      {"space", " 12", "a", "/h", false},
      {"full-width digits", "\uff11\uff12", "a", "/h", false},
      {"digits, empty nick and head", "77", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWechat* bystander = Open();  // never logged in: empty names
    PageWechat* window = Open();
    Login(window, "5", "own");
    window->AddContact("Ann", "", 5);
    // With those an earlier iteration's closed window handed over.
    const size_t contacts = window->ContactCount();
    const size_t refusals = logs_.Find(google::GLOG_ERROR, "Wxlogin refused").size();
    Query(window, std::string(R"({"type":"Wxlogin","values":{"uin":")") + c.uin + R"(","nick":")" + c.nick +
                      R"(","headImg":")" + c.head + R"("}})");
    cef::testing::PumpUntilIdle();
    EXPECT_TRUE(IsOpen(window));
    EXPECT_TRUE(IsOpen(bystander));
    EXPECT_EQ(window->GetUin().ToString(), c.taken ? c.uin : "5");
    EXPECT_EQ(window->GetNick().ToString(), c.taken ? c.nick : "own");
    EXPECT_EQ(window->ContactCount(), c.taken ? 0u : contacts);
    EXPECT_EQ(logs_.Find(google::GLOG_ERROR, "Wxlogin refused").size(), refusals + (c.taken ? 0u : 1u));
    manager_->LogoutAllWechats(0);
    cef::testing::PumpUntilIdle();
  }
}

}  // namespace
}  // namespace wechat_window_test
