/*
 * Tests the robot reply formatting. FormatNumberedList turns the text elements of a JSON array
 * into a lead-in followed by numbered lines. BuildRobotAnswerText parses a reply document and,
 * from its data.state, the reply mode held on the CMainContext singleton and the chat kind of the
 * message, either returns the text to send or writes the reply's data object through its pointer.
 * Each table case sets the mode on that shared context before the call, and the fixture deletes
 * the context after every test, so each test starts from the default mode.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/MainContext.h"
#include "support/json_text.h"
#include "wechat/RobotAnswer.h"

namespace {

// The three chat kinds the rules tell apart; Message turns each into the two flags of a WechatMsg.
enum Chat { kSingle, kGroup, kGroupMention };

// Expected lead-in before related questions in state 1; it begins with its own newline, so the
// expected text is just "A" + lead-in + "\n1. r".
const char kRelatedLeadIn[] = "\n\xe4\xbd\xa0\xe5\x8f\xaf\xe8\x83\xbd\xe8\xbf\x98\xe6\x83\xb3\xe9\x97\xae\xe4\xbb\xa5\xe4\xb8\x8b"
                              "\xe9\x97\xae\xe9\xa2\x98\xef\xbc\x9a";  // 你可能还想问以下问题：
// Expected lead-in for the state-2 list; no newline is put before it because state 2 has no answer
// text in front.
const char kRecommendLeadIn[] = "\xe6\x82\xa8\xe6\x98\xaf\xe5\x90\xa6\xe6\x83\xb3\xe5\x92\xa8\xe8\xaf\xa2\xe4\xbb\xa5\xe4\xb8\x8b"
                                "\xe9\x97\xae\xe9\xa2\x98\xef\xbc\x9a";  // 您是否想咨询以下问题：
// Expected lead-in for state-3 hot questions; unlike the related lead-in the expected text adds
// "A\n" before it, and with an empty first answer the lead-in stands first with nothing before it.
const char kHotLeadIn[] = "\xe7\x9b\xae\xe5\x89\x8d\xe5\xa4\xa7\xe5\xae\xb6\xe6\xaf\x94\xe8\xbe\x83\xe5\x85\xb3\xe5\xbf\x83"
                          "\xe4\xbb\xa5\xe4\xb8\x8b\xe9\x97\xae\xe9\xa2\x98\xef\xbc\x9a";  // 目前大家比较关心以下问题：

// An answer document: error_code 0 and the given "data" members.
std::string Ans(const std::string& data) { return R"({"error_code":0,"data":{)" + data + "}}"; }

// kGroupMention sets both flags, kGroup only IsChatRoom and kSingle neither; every other field
// keeps its default.
WechatMsg Message(Chat chat) {
  WechatMsg msg;
  msg.IsChatRoom = chat != kSingle;
  msg.isAit = chat == kGroupMention;
  return msg;
}

using client_test::ParseJsonText;

// Deleting the singleton after each test means the next GetInstance builds a fresh context at the
// default mode, which the last test depends on since it never sets a mode.
class RobotAnswerTest : public ::testing::Test {
 protected:
  ~RobotAnswerTest() override { CMainContext::DeleteInstance(); }
};

// Numbering counts only text elements: for [1,"a",null,["b"],"c"] the numbers go to "a" and "c" as
// 1 and 2. No text element at all gives an empty string, lead-in included, and an empty lead-in
// still leaves the newline before "1.". Percent signs pass through unchanged.
TEST_F(RobotAnswerTest, NumberedListsTakeTheTextElementsAsArguments) {
  const struct {
    const char* name;
    std::string leadIn;
    std::string list;
    std::string expected;
  } cases[] = {
      {"two elements", "L", R"(["a","b"])", "L\n1. a\n2. b"},
      {"empty lead-in", "", R"(["a"])", "\n1. a"},
      {"empty array", "L", "[]", ""},
      {"not an array", "L", R"("a")", ""},
      {"object", "L", R"({"0":"a"})", ""},
      {"null", "L", "null", ""},
      {"non-text elements take no number", "L", R"([1,"a",null,["b"],"c"])", "L\n1. a\n2. c"},
      {"only non-text elements", "L", "[1,2]", ""},
      {"format characters stay text", "%s%n", R"(["100%s %d %n"])", "%s%n\n1. 100%s %d %n"},
      {"empty text element", "L", R"([""])", "L\n1. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatNumberedList(c.leadIn, ParseJsonText(c.list)), c.expected);
  }
}

// mode is the reply mode put on the context before the call; handed says the call must write the
// reply's data object into the out parameter, otherwise the parameter must keep the value
// "untouched".
struct AnswerCase {
  const char* name;
  std::string ans;
  int mode;
  Chat chat;
  std::string text;  // expected answer text (UTF-8)
  bool handed;       // "data" handed out
};

// State 1 sends the first text answer, then options numbered without a lead-in or, when options
// give no text element, related questions under their lead-in. It sends in mode 0 for single chats
// and mentioned groups, and in mode 2 only when confident is exactly true and the chat is not a
// plain group; mode 1, other modes and the rest of mode 0 and 2 hand the data out with empty text.
TEST_F(RobotAnswerTest, RulesOverStateModeChatConfidenceAndListShapes) {
  const std::string one = R"("state":1,"answers":["A"])";
  const std::string two = R"("state":2,"recommand":["q"])";
  const std::string three = R"("state":3,"answers":["A"],"hot_questions":["h"])";
  const std::string hot = std::string("A\n") + kHotLeadIn + "\n1. h";
  // State 2 sends only in mode 0 outside plain groups and otherwise hands out; state 3 sends only
  // in mode 0 single chats and never hands out. Missing, empty or mistyped lists, states or error
  // codes other than the integer 1, 2, 3 and 0, a data member that is no object, text that is no
  // JSON and deep nesting all give empty text with nothing handed; a leading comment is accepted.
  const AnswerCase cases[] = {
      // state 1
      {"1: options win over related", Ans(one + R"(,"options":["x","y"],"related_questions":["r"])"), 0, kSingle,
       "A\n1. x\n2. y", false},
      {"1: related after empty options", Ans(one + R"(,"options":[],"related_questions":["r"])"), 0, kSingle,
       std::string("A") + kRelatedLeadIn + "\n1. r", false},
      {"1: related when options are no array", Ans(one + R"(,"options":"x","related_questions":["r"])"), 0, kSingle,
       std::string("A") + kRelatedLeadIn + "\n1. r", false},
      {"1: related when options hold no text", Ans(one + R"(,"options":[5],"related_questions":["r"])"), 0, kSingle,
       std::string("A") + kRelatedLeadIn + "\n1. r", false},
      {"1: non-text option skipped", Ans(one + R"(,"options":[5,"x"])"), 0, kSingle, "A\n1. x", false},
      {"1: no lists", Ans(one), 0, kSingle, "A", false},
      {"1: related not an array", Ans(one + R"(,"related_questions":{"a":"r"})"), 0, kSingle, "A", false},
      {"1: first text answer", Ans(R"("state":1,"answers":[7,"A","B"])"), 0, kSingle, "A", false},
      {"1: mode 0 group without mention", Ans(one), 0, kGroup, "", true},
      {"1: mode 0 group with mention", Ans(one), 0, kGroupMention, "A", false},
      {"1: mode 1", Ans(one), 1, kSingle, "", true},
      {"1: mode 1 group with mention", Ans(one + R"(,"confident":true)"), 1, kGroupMention, "", true},
      {"1: mode 2 confident", Ans(one + R"(,"confident":true)"), 2, kSingle, "A", false},
      {"1: mode 2 confident, group with mention", Ans(one + R"(,"confident":true)"), 2, kGroupMention, "A", false},
      {"1: mode 2 confident, group", Ans(one + R"(,"confident":true)"), 2, kGroup, "", true},
      {"1: mode 2 not confident", Ans(one + R"(,"confident":false)"), 2, kSingle, "", true},
      {"1: mode 2 confident given as 1", Ans(one + R"(,"confident":1)"), 2, kSingle, "", true},
      {"1: mode 2 confident as text", Ans(one + R"(,"confident":"true")"), 2, kSingle, "", true},
      {"1: mode 2 confidence missing", Ans(one), 2, kSingle, "", true},
      {"1: other mode", Ans(one + R"(,"confident":true)"), 7, kSingle, "", true},
      {"1: answers missing", Ans(R"("state":1,"options":["x"])"), 0, kSingle, "", false},
      {"1: answers empty", Ans(R"("state":1,"answers":[])"), 1, kSingle, "", false},
      {"1: answers not an array", Ans(R"("state":1,"answers":"A")"), 0, kSingle, "", false},
      // state 2
      {"2: mode 0 single", Ans(two), 0, kSingle, std::string(kRecommendLeadIn) + "\n1. q", false},
      {"2: mode 0 group with mention", Ans(R"("state":2,"recommand":["q",3,"w"])"), 0, kGroupMention,
       std::string(kRecommendLeadIn) + "\n1. q\n2. w", false},
      {"2: mode 0 group", Ans(two), 0, kGroup, "", true},
      {"2: mode 1", Ans(two), 1, kSingle, "", true},
      {"2: mode 2 confident", Ans(two + R"(,"confident":true)"), 2, kSingle, "", true},
      {"2: recommend missing", Ans(R"("state":2,"answers":["A"])"), 1, kSingle, "", false},
      {"2: recommend empty", Ans(R"("state":2,"recommand":[])"), 0, kSingle, "", false},
      {"2: recommend not an array", Ans(R"("state":2,"recommand":"q")"), 1, kSingle, "", false},
      // state 3
      {"3: mode 0 single", Ans(three), 0, kSingle, hot, false},
      {"3: empty first answer", Ans(R"("state":3,"answers":[""],"hot_questions":["h"])"), 0, kSingle,
       std::string(kHotLeadIn) + "\n1. h", false},
      {"3: hot questions missing", Ans(R"("state":3,"answers":["A"])"), 0, kSingle, "A", false},
      {"3: hot questions hold no text", Ans(R"("state":3,"answers":["A"],"hot_questions":[1])"), 0, kSingle, "A",
       false},
      {"3: group with mention", Ans(three), 0, kGroupMention, "", false},
      {"3: group", Ans(three), 0, kGroup, "", false},
      {"3: mode 1", Ans(three), 1, kSingle, "", false},
      {"3: mode 2 confident", Ans(three + R"(,"confident":true)"), 2, kSingle, "", false},
      {"3: answers empty", Ans(R"("state":3,"answers":[],"hot_questions":["h"])"), 0, kSingle, "", false},
      // other states and malformed answers
      {"state 4", Ans(R"("state":4,"answers":["A"],"recommand":["q"])"), 0, kSingle, "", false},
      {"state as text", Ans(R"("state":"1","answers":["A"])"), 0, kSingle, "", false},
      {"state as text, mode 1", Ans(R"("state":"2","recommand":["q"])"), 1, kSingle, "", false},
      {"state 1.0", Ans(R"("state":1.0,"answers":["A"])"), 0, kSingle, "", false},
      {"state missing", Ans(R"("answers":["A"])"), 1, kSingle, "", false},
      {"error code 1", R"({"error_code":1,"data":{"state":1,"answers":["A"]}})", 0, kSingle, "", false},
      {"error code as text", R"({"error_code":"0","data":{"state":1,"answers":["A"]}})", 1, kSingle, "", false},
      {"error code 0.0", R"({"error_code":0.0,"data":{"state":1,"answers":["A"]}})", 0, kSingle, "", false},
      {"error code missing", R"({"data":{"state":1,"answers":["A"]}})", 0, kSingle, "", false},
      {"data missing", R"({"error_code":0})", 1, kSingle, "", false},
      {"data null", R"({"error_code":0,"data":null})", 1, kSingle, "", false},
      {"data an array", R"({"error_code":0,"data":[1]})", 1, kSingle, "", false},
      {"root an array", R"([{"error_code":0,"data":{"state":1,"answers":["A"]}}])", 1, kSingle, "", false},
      {"not JSON", "<html>", 1, kSingle, "", false},
      {"empty", "", 1, kSingle, "", false},
      {"nested too deep", std::string(5000, '['), 1, kSingle, "", false},
      {"comments allowed", "/* robot */" + Ans(one), 0, kSingle, "A", false},
      {"text not ASCII", Ans(R"("state":1,"answers":["\u4f60\u597d"])"), 0, kSingle, "\xe4\xbd\xa0\xe5\xa5\xbd", false},
  };
  // data starts as the text "untouched", so each case can tell a written data object from no write
  // at all.
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMainContext::GetInstance()->SetReplyMode(c.mode);
    Json::Value data("untouched");
    const CefString text = BuildRobotAnswerText(c.ans, Message(c.chat), &data);
    EXPECT_EQ(text.ToString(), c.text);
    if (c.handed) {
      // The handed-out value must equal the reply's own "data" member, parsed again from the same
      // text.
      EXPECT_EQ(data, ParseJsonText(c.ans)["data"]);
    } else {
      EXPECT_EQ(data, Json::Value("untouched"));
    }
  }
}

// With no SetReplyMode after the fixture's reset, a state-1 answer in a single chat gives no text
// and hands out the data, just as mode 1 does in the table above.
TEST_F(RobotAnswerTest, TheModeStartsAtNeverAnsweringAlone) {
  Json::Value data;
  EXPECT_TRUE(BuildRobotAnswerText(Ans(R"("state":1,"answers":["A"])"), Message(kSingle), &data).empty());
  EXPECT_EQ(data["answers"][0], Json::Value("A"));
}

}  // namespace
