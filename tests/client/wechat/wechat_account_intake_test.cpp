// The intake of "WxGotMsg" lists, the hand-over of batches, reply marks,
// notifications and robot answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "wechat_account_fixture.h"

namespace {

using namespace account_test;
using client_test::ParseJsonText;

// The nick name as the fixtures carry it: the page's emoji image markup stays in NickName, since
// the reader does not strip it.
const std::string kAlice =
    "Alice<img class=\"emoji emoji1f604 emojiClass\" src=\"https://static.zel.example/zel/dist/fixed/img/spacer.gif\">";

// Every key is read under its condition; what is missing or of another type
// gives the default. The channel id is 0, so every entry stays parked in its
// contact as it was read.
TEST_F(WechatAccountTest, EntriesAreReadKeyByKeyUnderTheirConditions) {
  // Each case pairs one raw entry with checks on the WechatMsg the intake parks for it; the shared
  // checks after the table cover the fields the intake itself sets.
  const struct {
    const char* name;
    Json::Value entry;
    std::function<void(const WechatMsg&)> check;
  } cases[] = {
      {"fixture file", FixtureEntry("WxGotMsg file"),
       [](const WechatMsg& m) {
         EXPECT_EQ("file", m.MsgType.ToString());
         EXPECT_EQ("https://file.wx.example.test/cgi-bin/mmwebwx-bin/webwxgetmedia?mediaid=m1", m.MsgContent.ToString());
         EXPECT_EQ("report.pdf", m.FileName.ToString());
         EXPECT_EQ(20480, m.FileSize);
         EXPECT_EQ("@alice", m.FromUserName.ToString());
         EXPECT_EQ("@own", m.ToUserName.ToString());
         EXPECT_EQ("Alice (VIP)", m.RemarkName.ToString());
         EXPECT_EQ(kAlice, m.NickName.ToString());
         EXPECT_EQ("2005", m.MsgId.ToString());
         EXPECT_EQ(kUin, m.Uin.ToString());
         EXPECT_EQ(49, m.WxMsgType);
         EXPECT_EQ(1714960700, m.CreateTime);
         EXPECT_EQ("https://wx.example.test/cgi-bin/mmwebwx-bin/webwxgeticon?username=@alice", m.HeadImgUrl.ToString());
         EXPECT_FALSE(m.IsSend);
         EXPECT_FALSE(m.IsChatRoom);
         // robotAns follows IsSend: 1 for an incoming entry here and in the mistyped case, 0 for
         // the own text below.
         EXPECT_EQ(1, m.robotAns);
         EXPECT_EQ(0, m.VoiceLength);
       }},
      {"fixture voice note", FixtureEntry("WxGotMsg voice note"),
       [](const WechatMsg& m) {
         EXPECT_EQ(4000, m.VoiceLength);
         EXPECT_EQ("", m.FileName.ToString());
       }},
      {"fixture group mention, with a FromUserName that groups do not read",
       [] {
         Json::Value e = FixtureEntry("WxGotMsg group text mentioning the own group name");
         e["FromUserName"] = "@carol";
         return e;
       }(),
       [](const WechatMsg& m) {
         EXPECT_TRUE(m.IsChatRoom);
         EXPECT_EQ("Carol 在群里", m.GroupNick.ToString());
         EXPECT_EQ("https://wx.example.test/cgi-bin/mmwebwx-bin/webwxgeticon?username=@carol",
                   m.GroupHeadImgUrl.ToString());
         EXPECT_EQ("小王", m.OwnNick.ToString());
         EXPECT_TRUE(m.isAit);
         EXPECT_EQ("请 \xe2\x80\x85看一下", m.exAitMsg.ToString());
         EXPECT_EQ("", m.FromUserName.ToString());
         EXPECT_EQ("@@group", m.ToUserName.ToString());
       }},
      {"fixture own group text: exAitMsg only with isAit", FixtureEntry("WxGotMsg own text sent by WxRobotSendMsg"),
       [](const WechatMsg& m) {
         EXPECT_TRUE(m.IsSend);
         EXPECT_EQ(0, m.robotAns);
         EXPECT_FALSE(m.isAit);
         EXPECT_EQ("", m.exAitMsg.ToString());
         EXPECT_EQ("小王", m.GroupNick.ToString());
       }},
      {"single chat with group keys; text with file and voice keys",
       [] {
         Json::Value e = Entry("bob", "hello", "3001");
         e["GroupNick"] = "g";
         e["GroupHeadImgUrl"] = "https://wx.example.test/g";
         e["OwnNick"] = "me";
         e["isAit"] = true;
         e["exAitMsg"] = "x";
         e["FileName"] = "a.pdf";
         e["FileSize"] = 5;
         e["VoiceLength"] = 7;
         return e;
       }(),
       [](const WechatMsg& m) {
         EXPECT_EQ("", m.GroupNick.ToString());
         EXPECT_EQ("", m.GroupHeadImgUrl.ToString());
         EXPECT_EQ("", m.OwnNick.ToString());
         EXPECT_FALSE(m.isAit);
         EXPECT_EQ("", m.exAitMsg.ToString());
         EXPECT_EQ("", m.FileName.ToString());
         EXPECT_EQ(0, m.FileSize);
         EXPECT_EQ(0, m.VoiceLength);
         EXPECT_EQ("@bob", m.FromUserName.ToString());
       }},
      {"mistyped and missing keys",
       [] {
         Json::Value e = Entry("carl", "hello", "3002");
         e["MsgType"] = "file";
         e["CreateTime"] = "1714960700";
         e["IsSend"] = "true";
         e["IsChatRoom"] = 1;
         e["MsgContent"] = 5;
         e["FileSize"] = 1.5;
         e.removeMember("WxMsgType");
         e.removeMember("MsgId");
         e["FileName"] = Json::Value(Json::arrayValue);
         return e;
       }(),
       [](const WechatMsg& m) {
         EXPECT_EQ(0, m.CreateTime);
         EXPECT_FALSE(m.IsSend);
         EXPECT_EQ(1, m.robotAns);
         EXPECT_FALSE(m.IsChatRoom);
         EXPECT_EQ("", m.MsgContent.ToString());
         EXPECT_EQ(0, m.FileSize);
         EXPECT_EQ(0, m.WxMsgType);
         EXPECT_EQ("", m.MsgId.ToString());
         EXPECT_EQ("", m.FileName.ToString());
         EXPECT_EQ("@carl", m.FromUserName.ToString());
       }},
  };
  // Moves the manual clock off its start, so the intakeTick check below tells a stamped tick from
  // an untouched field.
  win32::testing::AdvanceTime(12345);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json::Value& e = c.entry;
    // The names are read under the same type guards the intake uses, so the lookups below find the
    // contact the entry was filed under.
    const std::string nick = e["NickName"].isString() ? e["NickName"].asString() : "";
    const std::string remark = e["RemarkName"].isString() ? e["RemarkName"].asString() : "";
    // Several fixture cases share a contact, and the account lives through the loop, so what
    // earlier cases parked is dropped first.
    m_account->FindOrAddContact(nick, remark).parkedMsgs.clear();
    m_account->OnMessages(List({e}));
    const WechatContact& contact = m_account->FindOrAddContact(nick, remark);
    // The fixture never sets a channel id, so every entry stays parked and exactly one is found.
    ASSERT_EQ(1u, contact.parkedMsgs.size());
    const WechatMsg& msg = contact.parkedMsgs[0];
    EXPECT_EQ(GetTickCount(), msg.intakeTick);
    // The intake leaves dialogId and mark at 0; they are set only when a message is handed on.
    EXPECT_EQ(0, msg.dialogId);
    EXPECT_EQ(0, msg.mark);
    c.check(msg);
  }
}

// Pushed only when the contact has a dialog id, the channel id is set and
// the service login is there.
TEST_F(WechatAccountTest, AnEntryIsPushedOnlyWithDialogIdChannelIdAndLogin) {
  // The push needs three things at once: a dialog id on the contact, a channel id and the service
  // login. Each refusal also leaves the app one call that asks for what is missing.
  const struct {
    const char* name;
    int dialogId;
    int channelId;
    bool login;
    bool pushed;
    std::vector<std::string> calls;
  } cases[] = {
      {"no dialog id", 0, 31, true, false, {}},
      {"no channel id: announced again", 5, 0, true, false, {"logined 2233445566|小王|https://files.example/own.png"}},
      {"no login: base info asked", 5, 31, false, false, {"baseInfo"}},
      {"all three", 5, 31, true, true, {}},
  };
  // The account outlives each case, so n gives every case its own contact and MsgId and no earlier
  // parked message travels with a later one.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ready();
    const std::string nick = "pal" + std::to_string(++n);
    // With a head-image address already held, the entry's address starts no head download, and
    // this test covers only the push conditions.
    Known(nick, c.dialogId).HeadImgUrl = "https://wx.example.test/already-known";
    m_account->m_channelId = c.channelId;
    if (!c.login) LogOut();
    const size_t pushesBefore = PushedMsgs().size();
    m_app.calls.clear();

    m_account->OnMessages(List({Entry(nick, "hi", "m" + std::to_string(n))}));

    // Notifications are left out because every incoming entry raises one whatever the outcome.
    EXPECT_EQ(c.calls, m_app.CallsBut("notify"));
    EXPECT_EQ(c.pushed, PushedMsgs().size() == pushesBefore + 1);
    // A refused entry stays parked in its contact; a pushed one leaves nothing behind.
    EXPECT_EQ(c.pushed ? 0u : 1u, m_account->FindOrAddContact(nick, "").parkedMsgs.size());
    if (c.pushed) {
      const Json::Value msg = PushedMsgs().back();
      EXPECT_EQ(5, msg["dialog_id"].asInt());
      EXPECT_EQ("user-5", msg["from_user"].asString());
    }
    // Answers the push so that the next case's push is not held behind an open one.
    AnswerPushes();
  }
}

// Messages a chat with its dialog id parked while the login was missing go
// out ahead of the chat's next entry once the login is back, not behind it
// at the next tick.
TEST_F(WechatAccountTest, AChatsParkedMessagesGoAheadOfItsNextEntry) {
  // Messages parked for lack of a login must leave in the same push as the chat's next entry,
  // ahead of it, whether the dialog id was known before or arrived during the logout.
  const struct {
    const char* name;
    bool idWhileLoggedOut;  // the dialog id came while logged out, else it was known before
  } cases[] = {
      {"parked while logged out", false},
      {"the dialog id came while logged out", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ready();
    const std::string nick = "pal" + std::to_string(++n);
    WechatContact& contact = Known(nick, c.idWhileLoggedOut ? 0 : 5);
    contact.headDone = 1;
    // Logged out, the first entry parks even though the contact may already have a dialog id.
    LogOut();
    const std::string first = nick + "-1", second = nick + "-2";
    m_account->OnMessages(List({Entry(nick, "first", first)}));
    if (c.idWhileLoggedOut) {
      LogIn();
      // RequestDialogId sends only while logged in, so the login is restored just for the request.
      // The answer then arrives after the logout and sets dialog 5 and user "user-5".
      ASSERT_TRUE(m_account->RequestDialogId(m_account->FindOrAddContact(nick, "")));
      LogOut();
      AnswerDialog(DialogRequests().back()->id, 5, "user-5");
    }
    ASSERT_EQ(1u, m_account->FindOrAddContact(nick, "").parkedMsgs.size());
    const size_t pushesBefore = Pushes().size();
    LogIn();
    // Once logged in again, the second entry's intake sends one push, and the parked first entry
    // comes before it.
    m_account->OnMessages(List({Entry(nick, "second", second)}));

    ASSERT_EQ(pushesBefore + 1, Pushes().size());
    const Json::Value body = client_test::ParseJsonText(Pushes().back()->request.post);
    std::vector<std::string> ids;
    for (const Json::Value& msg : body["msgs"]) ids.push_back(msg["client_msg_id"].asString());
    EXPECT_EQ((std::vector<std::string>{first, second}), ids);
    EXPECT_EQ(5, body["msgs"][0]["dialog_id"].asInt());
    EXPECT_TRUE(m_account->FindOrAddContact(nick, "").parkedMsgs.empty());
    AnswerPushes();
  }
}

// A contact without a dialog id asks for one from the intake only when it
// had no head-image address and the entry brings one.
TEST_F(WechatAccountTest, TwoEntriesOfANewChatStartOneSequenceAndBothPark) {
  // Two entries of a new chat with different head-image addresses: the first address is kept, one
  // head download starts, and its task id is stored on the contact. Both entries park until a
  // dialog id exists.
  Ready();
  Json::Value second = Entry("dora", "second", "m2");
  second["HeadImgUrl"] = "https://wx.example.test/other-head";
  m_account->OnMessages(List({Entry("dora", "first", "m1"), second}));

  const WechatContact& contact = m_account->FindOrAddContact("dora", "");
  EXPECT_EQ(2u, contact.parkedMsgs.size());
  EXPECT_EQ("https://wx.example.test/cgi-bin/mmwebwx-bin/webwxgeticon?username=@dora", contact.HeadImgUrl.ToString());
  EXPECT_EQ(1u, Downloads());
  EXPECT_NE(0, DownloadOf(contact.HeadImgUrl));
  EXPECT_EQ(DownloadOf(contact.HeadImgUrl), contact.headDownloadId);

  // Without a head-image address in the entries no sequence starts.
  Json::Value bare = Entry("eve", "x", "m3");
  bare["HeadImgUrl"] = "";
  m_account->OnMessages(List({bare}));
  EXPECT_EQ(1u, Downloads());
  EXPECT_TRUE(DialogRequests().empty());
}

// The echo of a text the client typed into a chat takes the task's mark.
TEST_F(WechatAccountTest, EchoesTakeTheMarkOfTheirReplyTask) {
  // An own text's echo takes the mark of the oldest reply task with the same dialog, receiver and
  // text, and that task is consumed; an incoming entry never matches. Ends' white space and line
  // breaks are ignored, HTML entities are decoded once, unknown ones stay, and emoji markup counts
  // as the emoji it names.
  const struct {
    const char* name;
    std::vector<std::string> tasks;  // "mark|dialog|user|text", oldest first
    std::vector<Json::Value> echoes;
    std::vector<int> marks;  // of the echoes, in order
    size_t tasksLeft;
  } cases[] = {
      {"robot answer echoed, then the same text again",
       {"1|5|@fred|Thanks!"},
       {Echo("fred", "Thanks!", "e1", "@fred"), Echo("fred", "Thanks!", "e2", "@fred")},
       {1, 0},
       0},
      {"two equal tasks are taken oldest first",
       {"2|5|@fred|ok", "1|5|@fred|ok"},
       {Echo("fred", "ok", "e1", "@fred"), Echo("fred", "ok", "e2", "@fred")},
       {2, 1},
       0},
      {"another receiver keeps mark 0 and leaves the task",
       {"1|5|@fred|ok"},
       {Echo("fred", "ok", "e1", "@george")},
       {0},
       1},
      {"another dialog keeps mark 0", {"1|6|@fred|ok"}, {Echo("fred", "ok", "e1", "@fred")}, {0}, 1},
      {"another text keeps mark 0", {"1|5|@fred|ok"}, {Echo("fred", "OK", "e1", "@fred")}, {0}, 1},
      {"white space at the ends and line breaks do not count",
       {"1|5|@fred|two\r\nlines"},
       {Echo("fred", " twolines\n", "e1", "@fred")},
       {1},
       0},
      {"an incoming text takes no mark", {"1|5|@fred|ok"}, {Entry("fred", "ok", "e1")}, {0}, 1},
      // The page sends its text re-serialised as HTML.
      {"ampersand and less-than", {"1|5|@fred|Q&A < 5"}, {Echo("fred", "Q&amp;A &lt; 5", "e1", "@fred")}, {1}, 0},
      {"greater-than and quotes",
       {"1|5|@fred|a > \"b\" 'c'"},
       {Echo("fred", "a &gt; &quot;b&quot; &apos;c&apos;", "e1", "@fred")},
       {1},
       0},
      {"no-break space", {"1|5|@fred|50\xc2\xa0%"}, {Echo("fred", "50&nbsp;%", "e1", "@fred")}, {1}, 0},
      {"an escaped entity is decoded once", {"1|5|@fred|&lt;"}, {Echo("fred", "&amp;lt;", "e1", "@fred")}, {1}, 0},
      {"decoded once only", {"1|5|@fred|<"}, {Echo("fred", "&amp;lt;", "e1", "@fred")}, {0}, 1},
      {"an unknown entity stays", {"1|5|@fred|&copy;"}, {Echo("fred", "&copy;", "e1", "@fred")}, {1}, 0},
      // Emoji come back from the page as markup.
      {"a robot answer with an emoji",
       {"1|5|@fred|好的\xf0\x9f\x98\x84"},
       {Echo("fred", "好的<span class=\"emoji emoji1f604 emojiClass\"></span>", "e1", "@fred")},
       {1},
       0},
      {"an emoji image next to an entity",
       {"2|5|@fred|\xe2\x9d\xa4 & more"},
       {Echo("fred",
             "<img class=\"emoji emoji2764 emojiClass\" "
             "src=\"https://static.zel.example/zel/dist/fixed/img/spacer.gif\"> &amp; more",
             "e1", "@fred")},
       {2},
       0},
      {"another emoji keeps mark 0",
       {"1|5|@fred|\xf0\x9f\x98\x84"},
       {Echo("fred", "<span class=\"emoji emoji1f600 emojiClass\"></span>", "e1", "@fred")},
       {0},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ready();
    // The account lives through the loop, so tasks left by earlier cases are dropped before each
    // case adds its own.
    m_account->m_replyTasks.clear();
    Known("fred", 5);
    // Splits "mark|dialog|user|text" at its first three bars, so the text may hold bars;
    // "1|5|@fred|Thanks!" gives mark 1, dialog 5, user "@fred" and text "Thanks!". Note the
    // argument order AddReplyTask takes: dialog, user, text, mark.
    for (const std::string& task : c.tasks) {
      std::vector<std::string> parts;
      size_t from = 0;
      for (int i = 0; i < 3; ++i) {
        const size_t bar = task.find('|', from);
        parts.push_back(task.substr(from, bar - from));
        from = bar + 1;
      }
      m_account->AddReplyTask(std::stoi(parts[1]), parts[2], task.substr(from), std::stoi(parts[0]));
    }
    const size_t before = PushedMsgs().size();
    // Each echo is a separate intake, and its push is answered before the next, so every echo goes
    // out in its own push.
    for (const Json::Value& echo : c.echoes) {
      m_account->OnMessages(List({echo}));
      AnswerPushes();
    }
    const std::vector<Json::Value> pushed = PushedMsgs();
    ASSERT_EQ(before + c.marks.size(), pushed.size());
    // Marks are read only from the pushes of this case, counted from before.
    for (size_t i = 0; i < c.marks.size(); ++i) EXPECT_EQ(c.marks[i], pushed[before + i]["mark"].asInt()) << i;
    EXPECT_EQ(c.tasksLeft, m_account->m_replyTasks.size());
  }
}

// Reply tasks whose echo never came neither pile up nor mark a later text:
// at most REPLY_TASKS_MAX (the oldest leave), each for REPLY_TASK_EXPIRY_MS.
TEST_F(WechatAccountTest, ReplyTasksAreBoundedAndExpire) {
  // Tasks are added through OnRobotReply with a text, which types the text and records a task, one
  // millisecond apart so their ages differ.
  const struct {
    const char* name;
    int tasks;            // typed as "t0", "t1", ..., one millisecond apart
    uint64_t waitMs;      // after the last one
    const char* echo;     // the own text that follows
    int mark;             // it takes
    size_t tasksLeft;     // after the echo
  } cases[] = {
      {"the newest of the cap is kept", REPLY_TASKS_MAX + 1, 0, "t200", 1, REPLY_TASKS_MAX - 1},
      {"the oldest beyond the cap is gone", REPLY_TASKS_MAX + 1, 0, "t0", 0, REPLY_TASKS_MAX},
      {"a task just before its expiry marks its echo", 1, REPLY_TASK_EXPIRY_MS - 1, "t0", 1, 0},
      {"an expired task marks nothing", 1, REPLY_TASK_EXPIRY_MS, "t0", 0, 0},
      {"a later text of the agent with the same words gets mark 0", 3, REPLY_TASK_EXPIRY_MS + 60000, "t1", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ready();
    m_account->m_replyTasks.clear();
    Known("fred", 5);
    for (int i = 0; i < c.tasks; ++i) {
      win32::testing::AdvanceTime(1);
      m_account->OnRobotReply(m_account->GetUin(), 5, "@fred", "t" + std::to_string(i), "");
    }
    // The cap holds while tasks are being added: the oldest leave as new ones come.
    EXPECT_LE(m_account->m_replyTasks.size(), REPLY_TASKS_MAX);
    // The wait counts from the last task. A task at REPLY_TASK_EXPIRY_MS minus 1 still marks its
    // echo, and at exactly REPLY_TASK_EXPIRY_MS it marks nothing and is gone anyway, as tasksLeft
    // 0 shows.
    win32::testing::AdvanceTime(c.waitMs);
    const size_t before = PushedMsgs().size();
    m_account->OnMessages(List({Echo("fred", c.echo, "e1", "@fred")}));
    AnswerPushes();
    const std::vector<Json::Value> pushed = PushedMsgs();
    ASSERT_EQ(before + 1, pushed.size());
    EXPECT_EQ(c.mark, pushed.back()["mark"].asInt());
    EXPECT_EQ(c.tasksLeft, m_account->m_replyTasks.size());
  }
}

// The page's own echo of a robot answer typed into a group (fixture).
TEST_F(WechatAccountTest, TheFixtureEchoOfARobotAnswerTakesMarkOne) {
  // The group gets dialog 8, the dialog the robot answer below is addressed to.
  Ready();
  Known("售后群", 8);
  // The answer is typed into the group through the window, recorded as "receiver|text", and leaves
  // one task.
  m_account->OnRobotReply(m_account->GetUin(), 8, "@@group", "您好，请问有什么可以帮您？", "");
  EXPECT_EQ(std::vector<std::string>{"@@group|您好，请问有什么可以帮您？"}, m_window.sent);
  // The fixture's own-text entry matches that task, so its push carries mark 1 and the task is
  // used up.
  m_account->OnMessages(FixtureList("WxGotMsg own text sent by WxRobotSendMsg"));
  ASSERT_EQ(1u, PushedMsgs().size());
  EXPECT_EQ(1, PushedMsgs()[0]["mark"].asInt());
  EXPECT_TRUE(m_account->m_replyTasks.empty());
}

// Without Ready the account still holds the uin it reports, which the calls here pass back. An
// empty text with JSON goes to the app as a robot reply of that dialog; an empty text without JSON
// does nothing.
TEST_F(WechatAccountTest, RobotAnswersAreTypedOrHandedToTheWorkbench) {
  m_account->OnRobotReply(m_account->GetUin(), 5, "@fred", "", R"({"data":{"a":1},"dialogId":5})");
  m_account->OnRobotReply(m_account->GetUin(), 5, "@fred", "", "");
  EXPECT_EQ(std::vector<std::string>{R"(robotReply 5 {"data":{"a":1},"dialogId":5})"}, m_app.calls);
  EXPECT_TRUE(m_window.sent.empty());
  EXPECT_TRUE(m_account->m_replyTasks.empty());

  // A text goes to the window and records a task with REPLY_MARK_AUTO_ANSWER; its JSON, here with
  // null data, makes no further app call.
  m_account->OnRobotReply(m_account->GetUin(), 5, "@fred", "typed", R"({"data":null,"dialogId":5})");
  EXPECT_EQ(std::vector<std::string>{"@fred|typed"}, m_window.sent);
  ASSERT_EQ(1u, m_account->m_replyTasks.size());
  EXPECT_EQ(REPLY_MARK_AUTO_ANSWER, m_account->m_replyTasks.front().mark);
  EXPECT_EQ(1u, m_app.calls.size());

  // An answer to a message of another uin goes nowhere.
  m_account->OnRobotReply("other", 5, "@fred", "typed", "");
  // Neither a typed text nor a workbench hand-off happens for a uin other than the account's own.
  m_account->OnRobotReply("other", 5, "@fred", "", R"({"data":{"a":1},"dialogId":5})");
  EXPECT_EQ(1u, m_window.sent.size());
  EXPECT_EQ(1u, m_app.calls.size());
  EXPECT_EQ(1u, m_account->m_replyTasks.size());
}

// Incoming messages with uin, content and nick raise a notification, parked
// ones too; the avatar is the contact's downloaded head image.
TEST_F(WechatAccountTest, NotificationConditions) {
  // A notification needs an incoming entry with content, a uin and a nick; it is raised whether
  // the entry is pushed or parked.
  const struct {
    const char* name;
    std::function<void(Json::Value&)> change;
    bool notified;
  } cases[] = {
      {"incoming", [](Json::Value&) {}, true},
      {"own", [](Json::Value& e) { e["IsSend"] = true; }, false},
      {"empty content", [](Json::Value& e) { e["MsgContent"] = ""; }, false},
      {"empty uin", [](Json::Value& e) { e.removeMember("Uin"); }, false},
      {"empty nick", [](Json::Value& e) { e["NickName"] = ""; }, false},
  };
  // With a parked pass the channel id is 0, so nothing is pushed, but the notification must still
  // come.
  for (const bool parked : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (parked ? ", parked" : ", pushed"));
      Ready();
      m_account->m_contacts.clear();  // what earlier cases parked would go out with this entry
      if (parked) m_account->m_channelId = 0;
      WechatContact& contact = Known("hugo", 5, "Hugo R");
      contact.avatarPath = "/img/hugo.png";
      // A second contact with an empty nick and the same dialog id, so the "empty nick" case is
      // still pushed in the pushed pass and only the notification is missing.
      Known("", 5, "Hugo R");
      Json::Value e = Entry("hugo", "hi <b>", "n1");
      e["RemarkName"] = "Hugo R";
      c.change(e);
      m_app.calls.clear();
      const size_t pushedBefore = PushedMsgs().size();
      m_account->OnMessages(List({e}));
      // Title is the nick, content is the raw text with its markup, avatar is the contact's
      // downloaded avatarPath, and the click data is a dictionary of nickName, remarkName and uin.
      const std::vector<std::string> expected =
          c.notified ? std::vector<std::string>{"notify hugo|hi <b>|/img/hugo.png|"
                                                R"({"nickName":"hugo","remarkName":"Hugo R","uin":"2233445566"})"}
                     : std::vector<std::string>{};
      EXPECT_EQ(expected, m_app.Calls("notify"));
      // Pushed or parked as usual.
      EXPECT_EQ(parked ? pushedBefore : pushedBefore + 1, PushedMsgs().size());
      AnswerPushes();
    }
  }
}

// Every intake hands its batch on once, also when nothing could be read.
TEST_F(WechatAccountTest, EveryIntakeRunsTheBatchOnceEvenWithoutEntries) {
  // None of these texts yields an entry, yet each intake still hands on an empty batch and gets
  // its refusal calls.
  for (const std::string text : {"[]", "{}", "not json", ""}) {
    SCOPED_TRACE(text);
    Ready();
    // Channel 0 announces the account again with its uin, nick and downloaded face address.
    m_account->m_channelId = 0;
    m_account->OnMessages(text);
    EXPECT_EQ(std::vector<std::string>{"logined 2233445566|小王|https://files.example/own.png"}, m_app.calls);
    m_app.calls.clear();
    // With the channel set but the login gone, the app is asked for the base info instead.
    m_account->m_channelId = 31;
    LogOut();
    m_account->OnMessages(text);
    EXPECT_EQ(std::vector<std::string>{"baseInfo"}, m_app.calls);
  }
}

// ProcessBatch refuses, with no request and no download, when the channel or login is missing;
// accepted, it pushes the texts together and queues media for the file path.
TEST_F(WechatAccountTest, ProcessBatchRefusesWithoutChannelOrLoginAndSplitsTextsFromMedia) {
  // MsgId is set to the content so that pushed messages can be told apart by their client_msg_id.
  const auto text = [](const std::string& content, bool own) {
    WechatMsg msg;
    msg.MsgType = "text";
    msg.MsgContent = content;
    msg.IsSend = own;
    msg.dialogId = 5;
    msg.MsgId = content;
    return msg;
  };
  WechatMsg picture;
  picture.MsgType = "img";
  picture.MsgContent = "https://wx.example.test/cgi-bin/mmwebwx-bin/webwxgetmsgimg?MsgID=9";
  picture.dialogId = 5;
  // Own text, picture and incoming text, in this order, so the push is seen to keep the texts'
  // order with the picture taken out.
  const std::vector<WechatMsg> batch = {text("hello", true), picture, text("abc", false)};

  const struct {
    const char* name;
    std::function<void(CWechatAccount&)> setUp;
    bool result;
    std::vector<std::string> calls;
  } refusals[] = {
      {"channel 0 with uin, nick and face", [](CWechatAccount&) {}, false,
       {"logined 2233445566|小王|https://files.example/own.png"}},
      {"channel 0 without a face", [](CWechatAccount& a) { a.m_faceUrl = ""; }, false, {}},
      {"channel 0 without a uin", [](CWechatAccount& a) { a.m_uin = ""; }, false, {}},
      {"channel 0 without a nick", [](CWechatAccount& a) { a.m_nick = ""; }, false, {}},
      {"no login", [](CWechatAccount& a) { a.m_channelId = 31; }, false, {"baseInfo"}},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    Ready();
    m_account->m_channelId = 0;
    c.setUp(*m_account);
    // The "no login" case sets the channel in setUp and is singled out by name to log out as well.
    if (std::string(c.name) == "no login") LogOut();
    EXPECT_EQ(c.result, m_account->ProcessBatch(batch));
    EXPECT_EQ(c.calls, m_app.calls);
    EXPECT_TRUE(m_client.sent.empty());
    EXPECT_EQ(0u, Downloads());
  }

  Ready();
  EXPECT_TRUE(m_account->ProcessBatch(batch));
  // The texts in one request, in order; the picture to the file path.
  ASSERT_EQ(1u, Pushes().size());
  const std::vector<Json::Value> pushed = PushedMsgs();
  ASSERT_EQ(2u, pushed.size());
  EXPECT_EQ("hello", pushed[0]["client_msg_id"].asString());
  EXPECT_EQ("abc", pushed[1]["client_msg_id"].asString());
  ASSERT_EQ(1u, m_account->m_fileQueue.size());
  EXPECT_EQ(picture.localIndex, m_account->m_fileQueue.front().localIndex);
  EXPECT_EQ(DownloadOf(picture.MsgContent), m_account->m_fileQueue.front().fileId);
  // Only the own text counts: 5.
  const auto counts = SentTo(FormatTextCountUrl(9, L"Acc0untT1cket", 7, 5));
  EXPECT_EQ(1u, counts.size());
  // The push and the count are the only requests: the picture goes through the downloader, not the
  // HTTP client.
  EXPECT_EQ(2u, m_client.sent.size());
}

// The text count reads the agent's texts as typed, in UTF-16 units: the
// page's entities and emoji markup count as the characters they stand for.
TEST_F(WechatAccountTest, TheTextCountReadsTheTextAsTyped) {
  // Worked counts: "A&amp;B" reads as "A&B", 3 units; "ok" plus the emoji1f604 span is 2 plus a
  // surrogate pair, 4; the emoji2764 image is one unit; "hello" is 5.
  const struct {
    const char* name;
    std::string own;
    int count;
  } cases[] = {
      {"entity", "A&amp;B", 3},
      {"emoji outside the BMP", "ok<span class=\"emoji emoji1f604 emojiClass\"></span>", 4},
      {"emoji image in the BMP",
       "<img class=\"emoji emoji2764 emojiClass\" src=\"https://static.zel.example/zel/dist/fixed/img/spacer.gif\">", 1},
      {"plain", "hello", 5},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ready();
    Known("fred", 5);
    const std::string id = std::to_string(++n);
    // An incoming entry with an entity rides along, and the count still covers only the own echo.
    m_account->OnMessages(List({Echo("fred", c.own, "o" + id, "@fred"), Entry("fred", "x &amp; y", "i" + id)}));
    AnswerPushes();
    EXPECT_EQ(1u, SentTo(FormatTextCountUrl(9, L"Acc0untT1cket", 7, c.count)).size());
    // Clears the sent requests and the answered set so that each case finds only its own count
    // request.
    m_client.sent.clear();
    m_pushesAnswered.clear();
  }
}

// Reset clears the account data, contacts, media queue, reply tasks and the current contact's
// names, but keeps that contact's UserName and dialogId, the mentions and the reply list.
TEST_F(WechatAccountTest, ResetKeepsMentionsAndTheReplyListOnly) {
  Ready();
  Known("ivy", 5).parkedMsgs.push_back(WechatMsg());
  m_account->AddReplyTask(5, "@ivy", "x", 1);
  m_account->m_fileQueue.push_back(WechatMsg());
  m_account->m_mentions.push_back(WechatMsg());
  m_account->AddToReplyList(WechatMsg());
  m_account->m_unread = 1;
  m_account->m_currentContact.NickName = "ivy";
  m_account->m_currentContact.RemarkName = "I";
  m_account->m_currentContact.UserName = "@ivy";
  m_account->m_currentContact.dialogId = 5;

  m_account->Reset();

  EXPECT_EQ("", m_account->GetUin().ToString());
  EXPECT_EQ("", m_account->GetNick().ToString());
  EXPECT_TRUE(m_account->m_faceUrl.empty());
  EXPECT_TRUE(m_account->m_headPath.empty());
  EXPECT_TRUE(m_account->m_headImgUrl.empty());
  EXPECT_EQ(0, m_account->m_channelId);
  EXPECT_EQ(0, m_account->m_unread);
  EXPECT_EQ(0, m_account->m_headDownloadId);
  EXPECT_TRUE(m_account->m_contacts.empty());
  EXPECT_TRUE(m_account->m_fileQueue.empty());
  EXPECT_TRUE(m_account->m_replyTasks.empty());
  EXPECT_EQ("", m_account->m_currentContact.NickName.ToString());
  EXPECT_EQ("", m_account->m_currentContact.RemarkName.ToString());
  EXPECT_EQ("@ivy", m_account->m_currentContact.UserName.ToString());
  EXPECT_EQ(5, m_account->m_currentContact.dialogId);
  EXPECT_EQ(1u, m_account->m_mentions.size());
  EXPECT_EQ(1u, m_account->m_replyList.size());
}

// A login of the uin the account holds (the page was reloaded) clears the
// account data as a reset does, but the contacts with their ids and parked
// messages, the queued media and the reply tasks wait on; any other login
// resets.
TEST_F(WechatAccountTest, ALoginOfTheSameUinKeepsWhatWaits) {
  const struct {
    const char* name;
    const char* heldUin;  // before the login; empty: never logged in
    const char* loginUin;
    bool kept;
  } cases[] = {
      {"same uin", kUin, kUin, true},
      {"another uin", kUin, "998877", false},
      {"first login", "", kUin, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The account lives through the loop, so it is reset first, and then the held uin is
    // overwritten for the case; an empty uin stands for never having logged in.
    m_account->Reset();
    Ready();
    m_account->m_uin = c.heldUin;
    Known("ivy", 5).parkedMsgs.push_back(WechatMsg());
    m_account->AddReplyTask(5, "@ivy", "x", 1);
    m_account->m_fileQueue.push_back(WechatMsg());
    m_account->m_unread = 1;
    m_account->m_currentContact.NickName = "ivy";

    // Every case clears the same account data; only the same uin keeps contacts with their dialog
    // ids and parked messages, the media queue and the reply tasks.
    m_account->ResetForLogin(c.loginUin);

    EXPECT_EQ("", m_account->GetUin().ToString());
    EXPECT_EQ("", m_account->GetNick().ToString());
    EXPECT_TRUE(m_account->m_faceUrl.empty());
    EXPECT_EQ(0, m_account->m_channelId);
    EXPECT_EQ(0, m_account->m_unread);
    EXPECT_EQ(0, m_account->m_headDownloadId);
    EXPECT_EQ("", m_account->m_currentContact.NickName.ToString());
    ASSERT_EQ(c.kept ? 1u : 0u, m_account->m_contacts.size());
    if (c.kept) {
      EXPECT_EQ(5, m_account->m_contacts[0].dialogId);
      EXPECT_EQ(1u, m_account->m_contacts[0].parkedMsgs.size());
    }
    EXPECT_EQ(c.kept ? 1u : 0u, m_account->m_fileQueue.size());
    EXPECT_EQ(c.kept ? 1u : 0u, m_account->m_replyTasks.size());
  }
}

// With no user name from a switch, the current nick is looked up among the contacts, adding one
// with an empty UserName if there is none; once the switch sets a user name it wins over the
// contact's.
TEST_F(WechatAccountTest, CurrentUserNameComesFromTheSwitchOrFromTheContactList) {
  m_account->m_currentContact.NickName = "jack";
  EXPECT_EQ("", m_account->GetCurrentUserName().ToString());
  ASSERT_EQ(1u, m_account->m_contacts.size());  // added
  m_account->m_contacts[0].UserName = "@jack";
  EXPECT_EQ("@jack", m_account->GetCurrentUserName().ToString());
  m_account->m_currentContact.UserName = "@switched";
  EXPECT_EQ("@switched", m_account->GetCurrentUserName().ToString());
  EXPECT_EQ(1u, m_account->m_contacts.size());
}

// Contacts are found by both names, exactly.
TEST_F(WechatAccountTest, ContactsAreFoundByBothNames) {
  // Matching is exact on both nick and remark: case and an added remark each make a separate
  // contact, and a new contact starts with an empty UserName.
  WechatContact& a = m_account->FindOrAddContact("kim", "");
  WechatContact& b = m_account->FindOrAddContact("kim", "K");
  WechatContact& c = m_account->FindOrAddContact("Kim", "");
  EXPECT_NE(&a, &b);
  EXPECT_NE(&a, &c);
  EXPECT_EQ(&a, &m_account->FindOrAddContact("kim", ""));
  EXPECT_EQ(&b, &m_account->FindOrAddContact("kim", "K"));
  EXPECT_EQ(3u, m_account->m_contacts.size());
  EXPECT_EQ("", a.UserName.ToString());
}

// A reference from FindOrAddContact survives contacts added after it.
TEST_F(WechatAccountTest, AContactReferenceStaysValidWhileContactsAreAdded) {
  // After a thousand additions the held reference still writes into the stored contact, as the
  // lookup below finds. The GetCurrentUserName call adds one more contact too.
  WechatContact& held = m_account->FindOrAddContact("first", "");
  for (int i = 0; i < 1000; ++i) m_account->FindOrAddContact("n" + std::to_string(i), "");
  m_account->m_currentContact.NickName = "new one";
  EXPECT_EQ("", m_account->GetCurrentUserName().ToString());
  held.UserName = "@first";
  EXPECT_EQ("@first", m_account->FindOrAddContact("first", "").UserName.ToString());
}

// An entry that is not a dictionary is skipped before it takes a local
// index; the others are taken.
TEST_F(WechatAccountTest, EntriesThatAreNotDictionariesAreSkippedWithAnError) {
  // A first push is sent and answered, so the later push is not held behind it and the indexes of
  // an earlier batch are taken.
  Ready();
  Known("lea", 5);
  m_account->OnMessages(List({Entry("lea", "one", "p1")}));
  AnswerPushes();
  test_support::LogCapture capture;
  const std::string one = List({Entry("lea", "one", "p2")});
  const std::string two = List({Entry("lea", "two", "p3")});
  // Builds a list of the p2 entry, four non-dictionaries and the p3 entry by cutting the brackets
  // off the serialized lists: one.substr drops both brackets, two.substr only the opening one.
  const std::string list = "[" + one.substr(1, one.size() - 2) + R"(,"text",7,null,[1],)" + two.substr(1);
  m_account->OnMessages(list);

  const std::vector<Json::Value> pushed = PushedMsgs();
  ASSERT_EQ(3u, pushed.size());
  EXPECT_EQ("p2", pushed[1]["client_msg_id"].asString());
  EXPECT_EQ("p3", pushed[2]["client_msg_id"].asString());
  // The skipped entries take no local index, so p3's index follows p2's directly.
  EXPECT_EQ(pushed[1]["local_index"].asInt() + 1, pushed[2]["local_index"].asInt());
  const auto errors = capture.Find(google::GLOG_ERROR, "WxGotMsg entry ");
  // One error for each of the four skipped entries; the first names its position in the list, 1,
  // with p2 at 0.
  ASSERT_EQ(4u, errors.size());
  EXPECT_EQ("WxGotMsg entry 1 is not a dictionary, skipped", errors[0].message);
  EXPECT_EQ("Wechat.cpp", errors[0].file);
}

}  // namespace
