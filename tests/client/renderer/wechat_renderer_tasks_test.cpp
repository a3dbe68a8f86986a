// The group-message task store and scheduler behind a web-WeChat page's
// "rendereRecvFunc" and "wechat:on:WxTickTock".
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "base/common/TimeText.h"
#include "task_store_fixture.h"
#include "win32/testing/child_process.h"
#include "win32/testing/message_driver.h"

namespace {

using namespace task_store_test;

const char kUnit[] = "renderer\\wechat_renderer.cpp";
const char kOneOff[] = R"({"time":"2026-1-6 9:00:00"})";

// Every command with good and bad values, from a store holding task 0 of uin
// "100" (next id 1). "written" tells whether the file was saved: the test
// plants a value the store would overwrite.
struct CommandCase {
  const char* name;
  cef::testing::PageArguments arguments;
  const char* done;  // the type carried out, or null
  int lists;                // massOrderList calls
  bool written;             // the file saved
  std::vector<int> listed;  // what the store holds afterwards
};

cef::testing::PageArguments Texts(std::vector<std::string> texts) {
  return [texts] {
    CefV8ValueList list;
    for (const auto& text : texts) list.push_back(Text(text));
    return list;
  };
}

TEST_F(TaskStoreTest, CommandsAnswerListAndSaveAsTheirValuesAllow) {
  const std::string add = AddTask("100", kOneOff);
  const std::string edit_values = R"({"id":0,"uin":"100","taskInfo":{"msg":"x"},"role":{"time":"2026-1-7 9:00:00"}})";
  const CommandCase cases[] = {
      {"add", Texts({add}), "WxAddGroupMsgTask", 1, true, {1, 0}},
      {"add for another uin", Texts({AddTask("200", kOneOff)}), nullptr, 0, false, {0}},
      {"add with an int uin", Texts({Command("WxAddGroupMsgTask", R"({"uin":100})")}), nullptr, 0, false, {0}},
      {"add without uin", Texts({Command("WxAddGroupMsgTask", R"({"role":{}})")}), nullptr, 0, false, {0}},
      {"edit", Texts({Command("WxEditGroupMsgTask", edit_values)}), "WxEditGroupMsgTask", 1, true, {0}},
      {"edit without id", Texts({Command("WxEditGroupMsgTask", R"({"uin":"100"})")}), nullptr, 0, false, {0}},
      {"edit with a text id", Texts({Command("WxEditGroupMsgTask", R"({"id":"0","uin":"100"})")}), nullptr, 0, false,
       {0}},
      {"edit with a fraction id", Texts({Command("WxEditGroupMsgTask", R"({"id":0.5,"uin":"100"})")}), nullptr, 0,
       false, {0}},
      {"edit an id without task", Texts({Command("WxEditGroupMsgTask", R"({"id":1,"uin":"100"})")}), nullptr, 0, false,
       {0}},
      {"edit for another uin", Texts({Command("WxEditGroupMsgTask", R"({"id":0,"uin":"200"})")}), nullptr, 0, false,
       {0}},
      {"delete", Texts({Command("WxDeleteGroupMsgTask", R"({"id":0,"uin":"100"})")}), "WxDeleteGroupMsgTask", 0, true, {}},
      {"delete an id without task", Texts({Command("WxDeleteGroupMsgTask", R"({"id":3,"uin":"100"})")}), nullptr, 0,
       false, {0}},
      {"delete with a text id", Texts({Command("WxDeleteGroupMsgTask", R"({"id":"0","uin":"100"})")}), nullptr, 0,
       false, {0}},
      {"delete for another uin", Texts({Command("WxDeleteGroupMsgTask", R"({"id":0,"uin":"200"})")}), nullptr, 0,
       false, {0}},
      {"list", Texts({Command("WxUpdateGroupMsgTaskList", R"({"uin":"100"})")}), "WxUpdateGroupMsgTaskList", 1, false, {0}},
      {"list for another uin", Texts({Command("WxUpdateGroupMsgTaskList", R"({"uin":"200"})")}), nullptr, 0, false,
       {0}},
      {"uin again", Texts({Uin("100")}), "WxUin", 0, false, {0}},
      {"uin as int", Texts({Command("WxUin", R"({"uin":100})")}), nullptr, 0, false, {0}},
      {"unknown type", Texts({Command("WxFoo", R"({"uin":"100"})")}), nullptr, 0, false, {0}},
      {"type as int", Texts({R"({"type":1,"values":{"uin":"100"}})"}), nullptr, 0, false, {0}},
      {"values not an object", Texts({R"({"type":"WxUpdateGroupMsgTaskList","values":["100"]})"}), nullptr, 0, false,
       {0}},
      {"values missing", Texts({R"({"type":"WxUpdateGroupMsgTaskList"})"}), nullptr, 0, false, {0}},
      {"not JSON", Texts({"{type:"}), nullptr, 0, false, {0}},
      {"a JSON array", Texts({"[1]"}), nullptr, 0, false, {0}},
      {"two arguments", Texts({add, add}), nullptr, 0, false, {0}},
      {"no argument", Texts({}), nullptr, 0, false, {0}},
      {"an int argument", [] { return CefV8ValueList{CefV8Value::CreateInt(1)}; }, nullptr, 0, false, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshStore("100");
    ASSERT_EQ(Success("WxAddGroupMsgTask"), Recv(add));
    Store("100", "planted");
    ClearPageCalls();
    EXPECT_EQ(c.done ? Success(c.done) : "undefined", Call(wechat_, "rendereRecvFunc", c.arguments));
    EXPECT_EQ(c.lists, static_cast<int>(lists_.size()));
    EXPECT_EQ(c.written, StoredText("100") != L"planted");
    EXPECT_EQ(c.listed, Listed("100"));
  }
}

// Added and edited tasks carry the store's id and time; the list sent goes
// latest edit first, equal times higher id first, and the file keeps that
// order.
TEST_F(TaskStoreTest, ListsLatestEditFirstAndKeepsThatOrderInTheFile) {
  ASSERT_EQ(Success("WxUin"), Recv(Uin("100")));
  // Created at once, holding only the UTF-16LE byte-order mark.
  EXPECT_EQ("\xFF\xFE", TaskFileBytes());
  Recv(AddTask("100", kOneOff, "a"));
  Recv(AddTask("100", kOneOff, "b"));
  win32::testing::AdvanceTime(5000);
  Recv(Command("WxEditGroupMsgTask", R"({"id":0,"uin":"100","taskInfo":{},"role":{}})"));
  ASSERT_EQ(3u, lists_.size());
  EXPECT_EQ((std::vector<int>{1, 0}), Ids(lists_[1]));  // same second: higher id first
  EXPECT_EQ((std::vector<int>{0, 1}), Ids(lists_[2]));
  CefRefPtr<CefListValue> listed = JsonToList(lists_[2]);
  EXPECT_EQ(kMonday + 5, listed->GetDictionary(0)->GetInt("lastEditTime"));
  EXPECT_EQ(kMonday, listed->GetDictionary(1)->GetInt("lastEditTime"));
  EXPECT_EQ("b", listed->GetDictionary(1)->GetDictionary("taskInfo")->GetString("taskName").ToString());

  // A stored task without a time sorts last.
  Store("100", R"({"index":9,"values":[{"id":4},{"id":2,"lastEditTime":7},{"id":3,"lastEditTime":"x"},"junk",)"
               R"({"id":"5"},{"id":8,"lastEditTime":7}]})");
  Restart();
  Recv(Uin("100"));
  EXPECT_EQ((std::vector<int>{8, 2, 4, 3}), Listed("100"));
  EXPECT_EQ(Success("WxAddGroupMsgTask"), Recv(AddTask("100", kOneOff)));
  EXPECT_EQ((std::vector<int>{9, 8, 2, 4, 3}), StoredIds("100"));
  EXPECT_EQ(10, Stored("100")->GetInt("index"));

  // The file is UTF-16LE with its mark and reads back in a new process.
  const std::string bytes = TaskFileBytes();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ("\xFF\xFE[", bytes.substr(0, 3));
  EXPECT_EQ('\0', bytes[3]);
  Restart();
  Recv(Uin("100"));
  EXPECT_EQ((std::vector<int>{9, 8, 2, 4, 3}), Listed("100"));
}

// Without a data folder nothing is loaded or saved; tasks live in memory.
TEST_F(TaskStoreTest, WithoutADataFolderTasksLiveInMemory) {
  win32::testing::EnvScope no_data("XDG_DATA_HOME", "/proc/no-data");
  Restart();
  EXPECT_EQ(Success("WxUin"), Recv(Uin("100")));
  EXPECT_EQ(Success("WxAddGroupMsgTask"), Recv(AddTask("100", kOneOff)));
  EXPECT_EQ((std::vector<int>{0}), Listed("100"));
  EXPECT_EQ("", TaskFileBytes());
}

struct TickCase {
  const char* name;
  int64_t now;
  std::string role;
  bool sent;
};

std::string OneOffAt(int64_t time) { return R"({"time":")" + FormatTimeText(time) + R"("})"; }
std::string Weekly(const std::string& days, const char* time = "17:00:00") {
  return R"({"repeat":{"time":")" + std::string(time) + R"(","day":)" + days + "}}";
}

// Which task the first tick finds due: its time within a second of now, or
// within the 2 s before now; weekly on a day whose number is the weekday
// modulo 7 (remainder with its sign).
TEST_F(TaskStoreTest, TickHandsOverWhatIsDue) {
  const int64_t sunday = kMonday - 86400;
  const int64_t wednesday = kMonday + 2 * 86400;
  const TickCase cases[] = {
      {"one-off now", kMonday, OneOffAt(kMonday), true},
      {"one-off in 1 s", kMonday, OneOffAt(kMonday + 1), true},
      {"one-off in 2 s", kMonday, OneOffAt(kMonday + 2), false},
      {"one-off 1 s ago", kMonday, OneOffAt(kMonday - 1), true},
      {"one-off 2 s ago", kMonday, OneOffAt(kMonday - 2), false},
      {"one-off unreadable", kMonday, R"({"time":"tomorrow"})", false},
      {"one-off not a text", kMonday, R"({"time":5})", false},
      {"7 on Sunday", sunday, Weekly(R"(["7"])"), true},
      {"7 on Monday", kMonday, Weekly(R"(["7"])"), false},
      {"0 on Sunday", sunday, Weekly(R"(["0"])"), false},
      {"0 on Monday", kMonday, Weekly(R"(["0"])"), false},
      {"8 on Monday", kMonday, Weekly(R"(["8"])"), true},
      {"-7 on Sunday", sunday, Weekly(R"(["-7"])"), true},
      {"-1 on Saturday", kMonday - 2 * 86400, Weekly(R"(["-1"])"), false},
      {"1,7 on Monday", kMonday, Weekly(R"(["1","7"])"), true},
      {"1,7 on Sunday", sunday, Weekly(R"(["1","7"])"), true},
      {"1,7 on Wednesday", wednesday, Weekly(R"(["1","7"])"), false},
      {"non-text element", kMonday, Weekly(R"([1])"), false},
      {"non-text element before 1", kMonday, Weekly(R"([1,"1"])"), true},
      {"3x on Wednesday", wednesday, Weekly(R"(["3x"])"), true},
      {"3x on Monday", kMonday, Weekly(R"(["3x"])"), false},
      {"weekly 1 s ahead", kMonday, Weekly(R"(["1"])", "17:00:01"), true},
      {"weekly 2 s ahead", kMonday, Weekly(R"(["1"])", "17:00:02"), false},
      {"weekly without time", kMonday, R"({"repeat":{"day":["1"]}})", false},
      {"weekly day not a list", kMonday, R"({"repeat":{"time":"17:00:00","day":"1"}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetNow(c.now);
    FreshStore("100");
    ASSERT_EQ(Success("WxAddGroupMsgTask"), Recv(AddTask("100", c.role, c.name)));
    ClearPageCalls();
    EXPECT_TRUE(Tick());
    ASSERT_EQ(c.sent ? 1u : 0u, sends_.size());
    if (c.sent) {
      EXPECT_EQ(std::string(R"({"contacts":[{"nick":"Bob","remarkName":""}],"interver":2,"msg":"hi","taskName":")") +
                    c.name + R"("})",
                sends_[0]);
    }
    EXPECT_TRUE(lists_.empty());
  }
}

// The time comes from the system clock that the tests move, not from the
// C library's clock.
TEST_F(TaskStoreTest, NowIsTheSystemClock) {
  SetNow(1000000000);  // 2001
  Recv(Uin("100"));
  Recv(AddTask("100", OneOffAt(1000000000)));
  EXPECT_EQ((std::vector<int>{0}), StoredIds("100"));
  EXPECT_EQ(1000000000, Stored("100")->GetList("values")->GetDictionary(0)->GetInt("lastEditTime"));
  Tick();
  EXPECT_EQ(1u, sends_.size());
}

TEST_F(TaskStoreTest, AWeeklyTaskIsHandedOverOncePerWindow) {
  Recv(Uin("100"));
  Recv(AddTask("100", Weekly(R"(["1"])", "17:00:01")));
  ClearPageCalls();
  const std::pair<uint64_t, size_t> steps[] = {{0, 1}, {2000, 1}, {4000, 1}};
  for (const auto& [advance, sent] : steps) {
    win32::testing::AdvanceTime(advance);
    Tick();
    EXPECT_EQ(sent, sends_.size()) << "after " << advance << " ms";
  }
  EXPECT_EQ((std::vector<int>{0}), StoredIds("100"));
  EXPECT_TRUE(lists_.empty());
  // A week later it is due again.
  SetNow(kMonday + 7 * 86400 + 1);
  Tick();
  EXPECT_EQ(2u, sends_.size());
}

// A tick also hands over what falls after the previous tick and at or
// before itself: a late tick skips nothing and nothing goes twice. A one-off task
// whose time passed before the first tick is not sent late and stays listed.
TEST_F(TaskStoreTest, ALateTickSkipsNoTask) {
  const int64_t monday_midnight = kMonday - 17 * 3600;  // UTC+8
  const struct {
    const char* name;
    std::string role;
    std::vector<int64_t> ticks;
    size_t sent;
    size_t missed = 0;  // INFO records of a time that passed between ticks
  } cases[] = {
      {"one-off between two ticks 7 s apart", OneOffAt(kMonday + 3), {kMonday, kMonday + 7}, 1},
      {"weekly between two ticks 7 s apart", Weekly(R"(["1"])", "17:00:04"), {kMonday, kMonday + 7}, 1},
      {"weekly before midnight, late tick after it", Weekly(R"(["7"])", "23:59:59"),
       {monday_midnight - 3, monday_midnight + 3}, 1},
      {"weekly on the new day, ticks around midnight", Weekly(R"(["1"])", "00:00:01"),
       {monday_midnight - 2, monday_midnight + 3}, 1},
      {"at a tick, not again at the next", OneOffAt(kMonday), {kMonday, kMonday + 2, kMonday + 4}, 1},
      {"weekly at a tick, not again at a late next", Weekly(R"(["1"])"), {kMonday, kMonday + 9}, 1},
      {"after the last tick", OneOffAt(kMonday + 10), {kMonday, kMonday + 7}, 0},
      {"one-off missed before the start", OneOffAt(kMonday - 3), {kMonday, kMonday + 2}, 0},
      {"weekly missed before the start", Weekly(R"(["1"])", "16:59:57"), {kMonday, kMonday + 2}, 0},
      // The look-back ends a minute before the tick.
      {"59 s before a tick 5 min late", OneOffAt(kMonday + 241), {kMonday, kMonday + 300}, 1},
      {"60 s before a tick 5 min late", OneOffAt(kMonday + 240), {kMonday, kMonday + 300}, 0, 1},
      {"weekly 30 s before a tick 5 min late", Weekly(R"(["1"])", "17:04:30"), {kMonday, kMonday + 300}, 1},
      {"weekly 2 min before a tick 5 min late", Weekly(R"(["1"])", "17:03:00"), {kMonday, kMonday + 300}, 0, 1},
      {"clock set forward an hour past it", OneOffAt(kMonday + 1800), {kMonday, kMonday + 3600}, 0, 1},
      {"clock set back before it, then on", OneOffAt(kMonday + 3), {kMonday, kMonday - 600, kMonday + 4}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetNow(c.ticks.front() - 60);
    FreshStore("100");
    ASSERT_EQ(Success("WxAddGroupMsgTask"), Recv(AddTask("100", c.role, c.name)));
    ClearPageCalls();
    const size_t missed_before = MissedRecords().size();
    for (const int64_t tick : c.ticks) {
      SetNow(tick);
      Tick();
    }
    EXPECT_EQ(c.sent, sends_.size());
    EXPECT_EQ(c.missed, MissedRecords().size() - missed_before);
    const bool one_off = c.role.find("repeat") == std::string::npos;
    EXPECT_EQ(one_off && c.sent ? std::vector<int>{} : std::vector<int>{0}, Listed("100"));
  }
}

// The laptop sleeps from Friday 17:30 to Monday 9:00: what fell due meanwhile
// is missed, not sent on Monday. The one-off task stays listed, the weekly
// task goes at its next occurrence; one INFO record names each.
TEST_F(TaskStoreTest, TimesPassedInASleepAreMissedNotSentLate) {
  const int64_t friday = kMonday + 4 * 86400;           // 17:00
  const int64_t next_monday = kMonday + 7 * 86400 - 8 * 3600;  // 9:00
  SetNow(friday);
  Recv(Uin("100"));
  Recv(AddTask("100", Weekly(R"(["5"])", "18:00:00"), "weekly"));
  Recv(AddTask("100", R"({"time":"2026-1-10 10:00:00"})", "saturday"));
  ClearPageCalls();
  TickEvery2s(friday + 1780, friday + 1800);
  TickEvery2s(next_monday, next_monday + 20);
  EXPECT_EQ(0u, sends_.size());
  EXPECT_EQ((std::vector<int>{1, 0}), StoredIds("100"));
  EXPECT_EQ((std::vector<int>{1, 0}), Listed("100"));
  EXPECT_EQ((std::vector<std::string>{
                "group task missed: its time passed while no tick ran (id 0, due 2026-1-9 18:00:00)",
                "group task missed: its time passed while no tick ran (id 1, due 2026-1-10 10:00:00)"}),
            MissedRecords());
  // Asleep again until just before the next Friday's 18:00.
  TickEvery2s(friday + 7 * 86400 + 3590, friday + 7 * 86400 + 3610);
  ASSERT_EQ(1u, sends_.size());
  EXPECT_NE(std::string::npos, sends_[0].find("weekly"));
  EXPECT_EQ(2u, MissedRecords().size());
}

// A weekly occurrence goes once, also when the clock is set back across it,
// and also after an edit.
TEST_F(TaskStoreTest, AClockSetBackSendsNoOccurrenceTwice) {
  SetNow(kMonday - 60);
  Recv(Uin("100"));
  Recv(AddTask("100", Weekly(R"(["1"])")));
  ClearPageCalls();
  TickEvery2s(kMonday - 10, kMonday + 300);  // over 17:00 to 17:05
  ASSERT_EQ(1u, sends_.size());
  TickEvery2s(kMonday - 300, kMonday + 60);  // back to 16:55, on to 17:01
  EXPECT_EQ(1u, sends_.size());
  EXPECT_TRUE(MissedRecords().empty());

  Recv(Command("WxEditGroupMsgTask", R"({"id":0,"uin":"100","taskInfo":{},"role":)" + Weekly(R"(["1"])") + "}"));
  TickEvery2s(kMonday - 10, kMonday + 10);
  EXPECT_EQ(1u, sends_.size());
  // The next week's occurrence.
  TickEvery2s(kMonday + 7 * 86400 - 10, kMonday + 7 * 86400 + 10);
  EXPECT_EQ(2u, sends_.size());
}

// An edit that keeps a task's time and days keeps what the scheduler knows
// of it: the occurrence handed over never goes again, and a task waiting for
// the page, when the edit leaves it at the time it waits at, still goes when
// the page takes it within the minute (or is missed with the WARNING). An edit, or a tick, from inside the task's own
// hand-over counts it as taken. A new time forgets the wait, never the
// occurrences handed over.
TEST_F(TaskStoreTest, AnEditNeitherSendsATaskTwiceNorLosesIt) {
  const std::string weekly = Weekly(R"(["1"])");  // Mondays 17:00, that is kMonday
  const std::string one_off = OneOffAt(kMonday);
  const auto edit_text = [](const std::string& role) {
    return Command("WxEditGroupMsgTask", R"({"id":0,"uin":"100","taskInfo":{"taskName":"edited"},"role":)" + role + "}");
  };
  const auto edit_at = [this, edit_text](int64_t now, const std::string& role) {
    SetNow(now);
    ASSERT_EQ(Success("WxEditGroupMsgTask"), Recv(edit_text(role)));
  };
  // Ticks over the task's time; the page runs `inside` from inside its first
  // "cefMassSend".
  const auto in_send = [this](std::function<void()> inside) {
    return [this, inside] {
      on_send_ = [this, inside] {
        const std::function<void()> run = inside;  // outlives the hook
        on_send_ = nullptr;
        run();
      };
      TickEvery2s(kMonday - 5, kMonday + 9);
    };
  };
  // The page saves the task from inside its hand-over.
  const auto edit_in_send = [in_send, edit_text](const std::string& role) {
    return in_send([text = edit_text(role)] { CallFromPage("rendereRecvFunc", text); });
  };
  // The page's new context registers no functions over the task's time, so
  // the task waits; then the task is saved with that role.
  const auto wait_and_edit = [this, edit_at](const std::string& role) {
    ReleasePage();
    cef::testing::CreateContext(wechat_);
    cef::testing::PumpUntilIdle();
    TickEvery2s(kMonday - 5, kMonday + 9);
    edit_at(kMonday + 10, role);
  };
  const struct {
    const char* name;
    std::string role;
    std::function<void()> run;
    size_t sent;
    std::vector<int> listed;  // in the store and in the file afterwards
    size_t warnings = 0;
  } cases[] = {
      {"weekly saved again 1 s after its hand-over", weekly,
       [&] {
         TickEvery2s(kMonday - 5, kMonday - 1);
         edit_at(kMonday, weekly);
         TickEvery2s(kMonday + 1, kMonday + 9);
       },
       1, {0}},
      {"one-off saved from inside its own cefMassSend", one_off, edit_in_send(one_off), 1, {}},
      {"weekly saved from inside its own cefMassSend", weekly, edit_in_send(weekly), 1, {0}},
      {"weekly turned into a one-off at its time from inside its own cefMassSend", weekly,
       edit_in_send(one_off), 1, {}},
      {"one-off turned weekly at its time from inside its own cefMassSend", one_off, edit_in_send(weekly), 1, {0}},
      {"weekly, a tick from inside its own cefMassSend", weekly, in_send([this] { Tick(); }), 1, {0}},
      {"one-off, a tick from inside its own cefMassSend", one_off, in_send([this] { Tick(); }), 1, {}},
      {"one-off given a new time from inside its own cefMassSend", one_off,
       [&] {
         edit_in_send(OneOffAt(kMonday + 30))();
         ASSERT_EQ(std::vector<int>{0}, StoredIds("100"));
         TickEvery2s(kMonday + 11, kMonday + 41);
       },
       2, {}},
      {"weekly edited after its hand-over, the clock then set back a minute", weekly,
       [&] {
         TickEvery2s(kMonday - 5, kMonday + 9);
         edit_at(kMonday + 10, weekly);
         TickEvery2s(kMonday - 50, kMonday + 10);
       },
       1, {0}},
      {"weekly given a new time after its hand-over, and its old time again", weekly,
       [&] {
         TickEvery2s(kMonday - 5, kMonday + 9);
         edit_at(kMonday + 10, Weekly(R"(["1"])", "17:01:00"));
         TickEvery2s(kMonday - 50, kMonday + 90);
         TickEvery2s(kMonday - 50, kMonday + 90);  // the clock set back over both times
         edit_at(kMonday + 91, weekly);
         TickEvery2s(kMonday - 50, kMonday + 10);
       },
       2, {0}},
      {"waiting one-off edited keeping its time, the page back within the minute", one_off,
       [&] {
         wait_and_edit(one_off);
         RegisterRecorders();
         TickEvery2s(kMonday + 11, kMonday + 21);
       },
       1, {}},
      {"waiting weekly edited keeping its time, the page back within the minute", weekly,
       [&] {
         wait_and_edit(weekly);
         RegisterRecorders();
         TickEvery2s(kMonday + 11, kMonday + 21);
       },
       1, {0}},
      {"waiting weekly given a further day, the page back within the minute", weekly,
       [&] {
         wait_and_edit(Weekly(R"(["3","1"])"));
         RegisterRecorders();
         TickEvery2s(kMonday + 11, kMonday + 21);
       },
       1, {0}},
      {"waiting one-off turned weekly at its time, the page back within the minute", one_off,
       [&] {
         wait_and_edit(weekly);
         RegisterRecorders();
         TickEvery2s(kMonday + 11, kMonday + 21);
       },
       1, {0}},
      {"waiting weekly moved to another day, the page back within the minute", weekly,
       [&] {
         wait_and_edit(Weekly(R"(["3"])"));
         RegisterRecorders();
         TickEvery2s(kMonday + 11, kMonday + 91);
       },
       0, {0}},
      {"waiting one-off edited keeping its time, no page within the minute", one_off,
       [&] {
         wait_and_edit(one_off);
         TickEvery2s(kMonday + 11, kMonday + 71);
         RegisterRecorders();
         TickEvery2s(kMonday + 73, kMonday + 91);
       },
       0, {0}, 1},
      {"waiting one-off given a new time goes at that time only", one_off,
       [&] {
         wait_and_edit(OneOffAt(kMonday + 30));
         RegisterRecorders();
         TickEvery2s(kMonday + 11, kMonday + 41);
       },
       1, {}},
      // What went is the occurrence, not everything before it.
      {"weekly turned into an earlier one-off after its hand-over and the clock set back an hour", weekly,
       [&] {
         TickEvery2s(kMonday - 5, kMonday + 9);
         edit_at(kMonday - 3600, OneOffAt(kMonday - 1800));
         TickEvery2s(kMonday - 1830, kMonday - 1770);
       },
       2, {}},
      {"weekly moved earlier the same day after its hand-over and the clock set back an hour", weekly,
       [&] {
         TickEvery2s(kMonday - 5, kMonday + 9);
         edit_at(kMonday - 3600, Weekly(R"(["1"])", "16:30:00"));
         TickEvery2s(kMonday - 1830, kMonday - 1770);
         TickEvery2s(kMonday - 1830, kMonday + 9);  // set back again, on over both times
       },
       2, {0}},
      {"weekly turned into a one-off at its time after its hand-over, the clock then set back", weekly,
       [&] {
         TickEvery2s(kMonday - 5, kMonday + 9);
         edit_at(kMonday + 10, one_off);
         TickEvery2s(kMonday - 50, kMonday + 10);
       },
       1, {}},
      {"weekly, another account loaded and this one again from inside its own cefMassSend", weekly,
       in_send([] {
         CallFromPage("rendereRecvFunc", Uin("200"));
         CallFromPage("rendereRecvFunc", Uin("100"));
       }),
       1, {0}},
      {"weekly given a new time after its hand-over, and its old time again, then the clock set back", weekly,
       [&] {
         TickEvery2s(kMonday - 5, kMonday + 9);
         edit_at(kMonday + 10, Weekly(R"(["1"])", "17:00:30"));
         edit_at(kMonday + 11, weekly);
         TickEvery2s(kMonday - 50, kMonday + 40);
       },
       1, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetNow(kMonday - 60);
    FreshStore("100");
    ASSERT_EQ(Success("WxAddGroupMsgTask"), Recv(AddTask("100", c.role, c.name)));
    ClearPageCalls();
    const size_t warnings_before = Records(google::GLOG_WARNING, kUnit).size();
    c.run();
    EXPECT_EQ(c.sent, sends_.size());
    EXPECT_EQ(c.listed, StoredIds("100"));
    EXPECT_EQ(c.listed, Listed("100"));
    EXPECT_EQ(c.warnings, Records(google::GLOG_WARNING, kUnit).size() - warnings_before);
    on_send_ = nullptr;
  }
}

// A one-off task due while its page reloads ("cefMassSend" gone with the old
// context) waits for the new page and goes once. When no page takes it for a
// minute after its time it is missed with one WARNING and stays listed.
TEST_F(TaskStoreTest, ATaskDueWhileThePageReloadsWaitsForTheNewPage) {
  Recv(Uin("100"));
  Recv(AddTask("100", OneOffAt(kMonday + 10)));
  ClearPageCalls();
  ReleasePage();
  TickEvery2s(kMonday, kMonday + 20);
  EXPECT_EQ((std::vector<int>{0}), StoredIds("100"));
  ReloadPage();
  TickEvery2s(kMonday + 22, kMonday + 30);
  EXPECT_EQ(1u, sends_.size());
  EXPECT_EQ(std::vector<int>{}, StoredIds("100"));

  Recv(AddTask("100", OneOffAt(kMonday + 40)));              // id 1
  Recv(AddTask("100", Weekly(R"(["1"])", "17:00:40"), "w"));  // id 2
  ClearPageCalls();
  ReleasePage();
  TickEvery2s(kMonday + 32, kMonday + 120);
  ReloadPage();
  TickEvery2s(kMonday + 122, kMonday + 130);
  EXPECT_EQ(0u, sends_.size());
  EXPECT_EQ((std::vector<int>{2, 1}), Listed("100"));
  const std::string warning = "group task hand-over failed: the page took no cefMassSend within 60 s, task missed ";
  EXPECT_EQ((std::vector<std::string>{warning + "(id 1, due 2026-1-5 17:00:40)",
                                      warning + "(id 2, due 2026-1-5 17:00:40)"}),
            Records(google::GLOG_WARNING, kUnit));
  EXPECT_TRUE(MissedRecords().empty());
  // The weekly task goes again at its next occurrence.
  TickEvery2s(kMonday + 7 * 86400 + 30, kMonday + 7 * 86400 + 50);
  ASSERT_EQ(1u, sends_.size());
  EXPECT_NE(std::string::npos, sends_[0].find(R"("taskName":"w")"));
}

// A page function that throws took the task all the same: the page may have
// typed to some recipients already, so it is not offered again.
TEST_F(TaskStoreTest, ATaskWhosePageFunctionThrowsIsNotOfferedAgain) {
  Recv(Uin("100"));
  Recv(AddTask("100", Weekly(R"(["1"])")));
  Recv(AddTask("100", OneOffAt(kMonday + 1)));
  ReleasePage();
  cef::testing::CreateContext(wechat_);
  cef::testing::PumpUntilIdle();
  Register(wechat_, "cefMassSend", "send", std::string("no chat"));
  TickEvery2s(kMonday, kMonday + 10);
  EXPECT_EQ(2u, calls_.size());
  EXPECT_EQ(std::vector<int>{0}, StoredIds("100"));
  EXPECT_TRUE(Records(google::GLOG_WARNING, kUnit).empty());
}

// The next id lies above the stored "index" and above every stored id, so a
// new task replaces none in the file.
TEST_F(TaskStoreTest, ANewTaskTakesNoStoredId) {
  const struct {
    const char* name;
    const char* stored;
    std::vector<int> ids;  // stored after one add
    int index;
  } cases[] = {
      {"index 1, ids 0 and 1", R"({"index":1,"values":[{"id":0},{"id":1}]})", {2, 1, 0}, 3},
      {"index 0, ids 7 and 3", R"({"index":0,"values":[{"id":7},{"id":3}]})", {8, 7, 3}, 9},
      {"index above the ids", R"({"index":9,"values":[{"id":0},{"id":1}]})", {9, 1, 0}, 10},
      {"no id left", R"({"index":0,"values":[{"id":2147483647}]})", {2147483647}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store("100", c.stored);
    Restart();
    Recv(Uin("100"));
    Recv(AddTask("100", kOneOff));
    EXPECT_EQ(c.ids, StoredIds("100"));
    EXPECT_EQ(c.index, Stored("100")->GetInt("index"));
  }
}

// A one-off task goes once: removed and the file rewritten, no list sent.
TEST_F(TaskStoreTest, ADueOneOffTaskGoesOnceAndLeavesTheFile) {
  Recv(Uin("100"));
  Recv(AddTask("100", OneOffAt(kMonday + 1), "once"));
  Recv(AddTask("100", OneOffAt(kMonday + 60), "later"));
  ClearPageCalls();
  Tick();
  win32::testing::AdvanceTime(2000);
  Tick();
  EXPECT_EQ(1u, sends_.size());
  EXPECT_TRUE(lists_.empty());
  EXPECT_EQ((std::vector<int>{1}), StoredIds("100"));
  EXPECT_EQ(2, Stored("100")->GetInt("index"));
  // Nothing is written on a tick that hands nothing over.
  Store("100", "planted");
  Tick();
  EXPECT_EQ(L"planted", StoredText("100"));
}

// A stored list far longer than 5,120 characters is read whole.
TEST_F(TaskStoreTest, ALongStoredListSurvivesARestartAndAFurtherAdd) {
  Recv(Uin("100"));
  for (int i = 0; i < 200; ++i) Recv(AddTask("100", kOneOff, "task " + std::to_string(i)));
  EXPECT_GT(StoredText("100").size(), 20000u);
  Restart();
  Recv(Uin("100"));
  Recv(AddTask("100", kOneOff, "one more"));
  const std::vector<int> ids = StoredIds("100");
  ASSERT_EQ(201u, ids.size());
  EXPECT_EQ(200, ids.front());
  EXPECT_EQ(201, Stored("100")->GetInt("index"));
}

// Another account starts from its own stored tasks; the first account's stay
// under its own key only.
TEST_F(TaskStoreTest, AnotherUinStartsFromItsOwnTasks) {
  Recv(Uin("100"));
  Recv(AddTask("100", OneOffAt(kMonday)));
  Recv(AddTask("100", kOneOff));
  EXPECT_EQ(Success("WxUin"), Recv(Uin("200")));
  EXPECT_EQ((std::vector<int>{}), Listed("200"));
  Tick();
  EXPECT_TRUE(sends_.empty());  // the first account's due task stays its own
  Recv(AddTask("200", kOneOff));
  EXPECT_EQ((std::vector<int>{0}), StoredIds("200"));
  EXPECT_EQ((std::vector<int>{1, 0}), StoredIds("100"));
  // Back to the first account: its tasks and next id.
  Recv(Uin("100"));
  Recv(AddTask("100", kOneOff));
  EXPECT_EQ((std::vector<int>{2, 1, 0}), StoredIds("100"));
  // The same uin again keeps the tasks when its entry does not parse or is gone.
  Store("100", "{cut");
  EXPECT_EQ(Success("WxUin"), Recv(Uin("100")));
  EXPECT_EQ((std::vector<int>{2, 1, 0}), Listed("100"));
  WritePrivateProfileStringW(L"GroupTaskList", L"100", nullptr, TaskFile().c_str());
  EXPECT_EQ(Success("WxUin"), Recv(Uin("100")));
  EXPECT_EQ((std::vector<int>{2, 1, 0}), Listed("100"));
}

// A uin is an ini key: only 1 to 20 ASCII digits are taken.
TEST_F(TaskStoreTest, UinsOtherThanDigitsAreRefused) {
  Recv(Uin("100"));
  Recv(AddTask("100", kOneOff));
  const char* refused[] = {"12=3", "1\\n[x]", "", "abc", ";1", "123456789012345678901", "\\uFF11"};
  for (const char* uin : refused) {
    SCOPED_TRACE(uin);
    EXPECT_EQ("undefined", Recv(Uin(uin)));
    EXPECT_EQ((std::vector<int>{0}), Listed("100"));
  }
  EXPECT_EQ((std::vector<int>{0}), StoredIds("100"));
  EXPECT_EQ(Success("WxUin"), Recv(Uin("12345678901234567890")));
}

// A page function may change the store while the store calls it.
TEST_F(TaskStoreTest, PageFunctionsMayChangeTheStoreFromInside) {
  Recv(Uin("100"));
  Recv(AddTask("100", OneOffAt(kMonday), "first"));
  Recv(AddTask("100", OneOffAt(kMonday), "second"));
  Recv(AddTask("100", OneOffAt(kMonday), "third"));
  // Handing over task 0 deletes task 1 and turns task 2 weekly (not due).
  on_send_ = [this] {
    on_send_ = nullptr;
    CallFromPage("rendereRecvFunc", Command("WxDeleteGroupMsgTask", R"({"id":1,"uin":"100"})"));
    CallFromPage("rendereRecvFunc", Command("WxEditGroupMsgTask", R"({"id":2,"uin":"100","taskInfo":{},)"
                                                                  R"("role":{"repeat":{"time":"9:00:00","day":["3"]}}})"));
  };
  ClearPageCalls();
  Tick();
  ASSERT_EQ(1u, sends_.size());
  EXPECT_NE(std::string::npos, sends_[0].find("first"));
  EXPECT_EQ((std::vector<int>{2}), StoredIds("100"));

  // Task 2 is edited into a one-off due at the next tick and edited again
  // from inside its own hand-over: the edit stays.
  Recv(Command("WxEditGroupMsgTask", R"({"id":2,"uin":"100","taskInfo":{},"role":{"time":")" +
                                         FormatTimeText(kMonday + 1) + R"("}})"));
  on_send_ = [this] {
    on_send_ = nullptr;
    CallFromPage("rendereRecvFunc", Command("WxEditGroupMsgTask", R"({"id":2,"uin":"100","taskInfo":{"msg":"new"},)"
                                                                  R"("role":{"time":"2027-1-1 0:00:00"}})"));
  };
  ClearPageCalls();
  win32::testing::AdvanceTime(2000);
  Tick();
  EXPECT_EQ(1u, sends_.size());
  EXPECT_EQ((std::vector<int>{2}), StoredIds("100"));
  EXPECT_EQ("2027-1-1 0:00:00",
            Stored("100")->GetList("values")->GetDictionary(0)->GetDictionary("role")->GetString("time").ToString());

  // An add from inside "massOrderList": both tasks end up in the file.
  on_list_ = [this] {
    on_list_ = nullptr;
    CallFromPage("rendereRecvFunc", AddTask("100", kOneOff, "inner"));
  };
  EXPECT_EQ(Success("WxAddGroupMsgTask"), Recv(AddTask("100", kOneOff, "outer")));
  EXPECT_EQ((std::vector<int>{4, 3, 2}), StoredIds("100"));
}

// Another account loaded from inside a hand-over: its task of the same id
// is not taken for the one handed over, and goes at its own time. The one-off
// tasks handed over, also earlier in the same tick, have left the first
// account's file, and do not go again when it is loaded back.
TEST_F(TaskStoreTest, AnAccountLoadedFromInsideAHandOverKeepsItsTasks) {
  Store("200", R"({"index":1,"values":[{"id":0,"uin":"200","taskInfo":{"taskName":"other"},"role":)" +
                   OneOffAt(kMonday) + "}]}");
  Recv(Uin("100"));
  Recv(AddTask("100", OneOffAt(kMonday), "own"));
  Recv(AddTask("100", OneOffAt(kMonday), "own too"));
  Recv(AddTask("100", OneOffAt(kMonday + 60), "later"));
  // The second hand-over loads the other account.
  on_send_ = [this] {
    if (sends_.size() == 2) CallFromPage("rendereRecvFunc", Uin("200"));
  };
  ClearPageCalls();
  TickEvery2s(kMonday - 1, kMonday + 1);
  ASSERT_EQ(3u, sends_.size());
  EXPECT_NE(std::string::npos, sends_[0].find("own"));
  EXPECT_NE(std::string::npos, sends_[1].find("own too"));
  EXPECT_NE(std::string::npos, sends_[2].find("other"));
  EXPECT_EQ(std::vector<int>{}, StoredIds("200"));
  EXPECT_EQ(std::vector<int>{2}, StoredIds("100"));
  Recv(Uin("100"));
  TickEvery2s(kMonday + 1, kMonday + 1);
  EXPECT_EQ(3u, sends_.size());
  EXPECT_EQ(std::vector<int>{2}, Listed("100"));
}

// The same account loaded again from inside a hand-over: the one-off task
// handed over before it in the same tick does not come back from the file,
// and does not go again at the next tick.
TEST_F(TaskStoreTest, TheSameAccountLoadedFromInsideAHandOverKeepsWhatWent) {
  Recv(Uin("100"));
  Recv(AddTask("100", OneOffAt(kMonday), "first"));
  Recv(AddTask("100", Weekly(R"(["1"])"), "second"));
  on_send_ = [this] {
    if (sends_.size() == 2) CallFromPage("rendereRecvFunc", Uin("100"));
  };
  ClearPageCalls();
  TickEvery2s(kMonday - 1, kMonday + 9);
  EXPECT_EQ(2u, sends_.size());
  EXPECT_EQ(std::vector<int>{1}, StoredIds("100"));
  EXPECT_EQ(std::vector<int>{1}, Listed("100"));
}

// What went of an account's weekly tasks stays gone when other accounts are
// loaded between, also from inside a hand-over, and after the clock is set
// back or the page reloads; the other account's task of the same id and time
// is its own and goes.
TEST_F(TaskStoreTest, AnAccountLoadedAwayAndBackKeepsItsWeeklyHandOvers) {
  Store("200", R"({"index":1,"values":[{"id":0,"uin":"200","taskInfo":{"taskName":"other"},"role":)" +
                   Weekly(R"(["1"])") + "}]}");
  Recv(Uin("100"));
  Recv(AddTask("100", Weekly(R"(["1"])"), "own"));
  on_send_ = [this] {
    on_send_ = nullptr;
    CallFromPage("rendereRecvFunc", Uin("200"));
  };
  ClearPageCalls();
  TickEvery2s(kMonday - 1, kMonday + 1);
  ASSERT_EQ(2u, sends_.size());
  EXPECT_NE(std::string::npos, sends_[0].find(R"("taskName":"own")"));
  EXPECT_NE(std::string::npos, sends_[1].find(R"("taskName":"other")"));

  for (const char* uin : {"100", "200", "100"}) {
    SCOPED_TRACE(uin);
    Recv(Uin(uin));
    TickEvery2s(kMonday - 30, kMonday + 10);
    ReleasePage();
    ReloadPage();
    TickEvery2s(kMonday - 30, kMonday + 10);
  }
  EXPECT_EQ(2u, sends_.size());
  EXPECT_EQ(std::vector<int>{0}, Listed("100"));
  // The next week's occurrence goes.
  TickEvery2s(kMonday + 7 * 86400 - 2, kMonday + 7 * 86400 + 2);
  ASSERT_EQ(3u, sends_.size());
  EXPECT_NE(std::string::npos, sends_[2].find(R"("taskName":"own")"));
}

// The texts the page script really sends, as its tests recorded them.
TEST_F(TaskStoreTest, ThePageScriptsCommandsAreCarriedOut) {
  const auto read = [](const char* name) {
    std::ifstream in(std::string(ZEL_SCRIPT_CONTRACT_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return JsonToDictionary(text.str());
  };
  CefRefPtr<CefDictionaryValue> render = read("render_commands.json");
  CefRefPtr<CefDictionaryValue> tasks = read("group_tasks.json");
  ASSERT_TRUE(render && tasks);
  const auto text = [](CefRefPtr<CefDictionaryValue> file, const char* type) {
    return file->GetString(type).ToString();
  };
  const auto values = [&](CefRefPtr<CefDictionaryValue> file, const char* type) {
    return JsonToDictionary(text(file, type))->GetDictionary("values")->Copy(false);
  };
  const std::string uin = values(render, "WxUin")->GetString("uin").ToString();
  const int edited = values(tasks, "WxEditGroupMsgTask")->GetInt("id");
  ASSERT_FALSE(uin.empty());
  // The account already holds tasks up to the edited one.
  Store(uin, R"({"index":)" + std::to_string(edited) + R"(,"values":[]})");

  EXPECT_EQ(Success("WxUin"), Recv(text(render, "WxUin")));
  EXPECT_EQ(Success("WxAddGroupMsgTask"), Recv(text(tasks, "WxAddGroupMsgTask")));
  CefRefPtr<CefDictionaryValue> stored = Stored(uin);
  ASSERT_TRUE(stored);
  CefRefPtr<CefDictionaryValue> added = stored->GetList("values")->GetDictionary(0);
  ASSERT_TRUE(added);
  EXPECT_EQ(edited, added->GetInt("id"));
  EXPECT_TRUE(added->GetDictionary("taskInfo")->IsEqual(values(tasks, "WxAddGroupMsgTask")->GetDictionary("taskInfo")));
  EXPECT_EQ(Success("WxUpdateGroupMsgTaskList"), Recv(text(tasks, "WxUpdateGroupMsgTaskList")));
  EXPECT_EQ(Success("WxEditGroupMsgTask"), Recv(text(tasks, "WxEditGroupMsgTask")));
  ASSERT_EQ(3u, lists_.size());
  EXPECT_EQ(std::vector<int>{edited}, Ids(lists_.back()));
  EXPECT_TRUE(JsonToList(lists_.back())->GetDictionary(0)->GetDictionary("role")->HasKey("repeat"));
  EXPECT_EQ(Success("WxDeleteGroupMsgTask"), Recv(text(tasks, "WxDeleteGroupMsgTask")));
  EXPECT_EQ(std::vector<int>{}, StoredIds(uin));
}

// Records of the store: each command's text at INFO (secrets masked).
TEST_F(TaskStoreTest, EachCommandIsLogged) {
  Recv(Uin("100"));
  Recv(R"({"type":"x","values":{"url":"ftp://user:pw@host/"}})");
  const auto records = Records(google::GLOG_INFO, kUnit);
  EXPECT_NE(records.end(), std::find(records.begin(), records.end(), "wechat rendere get: " + Uin("100")));
  EXPECT_NE(records.end(), std::find(records.begin(), records.end(),
                                     R"(wechat rendere get: {"type":"x","values":{"url":"ftp://***@host/"}})"));
}

// Every file access holds the named mutex that all render processes share;
// without it after 5 s the store logs an error and goes on.
TEST_F(TaskStoreTest, FileAccessWaitsForTheSharedMutexAtMostFiveSeconds) {
  Recv(Uin("100"));
  win32::testing::ChildProcess holder(WIN32_MUTEX_HOLDER, {"ZEL-group-task-ini"});
  ASSERT_EQ("exists", holder.ReadLine());
  ASSERT_EQ("owned", (holder.Send("wait 0"), holder.ReadLine()));
  EXPECT_EQ(Success("WxAddGroupMsgTask"), Recv(AddTask("100", kOneOff)));
  EXPECT_EQ((std::vector<int>{0}), StoredIds("100"));
  EXPECT_EQ(std::vector<std::string>{"group-task.ini not locked within 5000 ms; going on without"},
            Records(google::GLOG_ERROR, kUnit));
  ASSERT_EQ("released", (holder.Send("release"), holder.ReadLine()));
  Recv(AddTask("100", kOneOff));
  EXPECT_EQ((std::vector<int>{1, 0}), StoredIds("100"));
  EXPECT_EQ(1u, Records(google::GLOG_ERROR, kUnit).size());
}

// Two render processes of two accounts save at once: neither write loses
// the other's tasks, so the other key never shrinks, and both keys end with
// their last lists.
TEST_F(TaskStoreTest, TwoProcessesSavingAtOnceKeepBothLists) {
  win32::testing::UseRealClock();
  Recv(Uin("100"));
  win32::testing::ChildProcess other(TASK_STORE_PROCESS, {"200", "200"});
  ASSERT_EQ("ready", other.ReadLine(30000));
  other.Send("go");
  const auto count = [this](const char* uin) {
    CefRefPtr<CefDictionaryValue> stored = Stored(uin);
    return stored && HasKeyOfType(stored, "values", VTYPE_LIST) ? stored->GetList("values")->GetSize() : 0;
  };
  size_t seen = 0;
  int shrunk = 0;
  for (int i = 0; i < 200; ++i) {
    Recv(AddTask("100", kOneOff, "a" + std::to_string(i)));
    const size_t now = count("200");
    shrunk += now < seen;
    seen = std::max(seen, now);
  }
  ASSERT_EQ("done", other.ReadLine(120000));
  EXPECT_EQ(0, other.Wait());
  EXPECT_EQ(0, shrunk);
  EXPECT_EQ(200u, count("100"));
  EXPECT_EQ(200u, count("200"));
}

}  // namespace
