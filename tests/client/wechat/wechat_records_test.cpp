/*
 * Tests for the WeChat record types and two of their text helpers. The first tests cover
 * construction: a process-wide counter gives each new message a local index that copies keep, the
 * records start with fixed defaults, and contact copies hold their own parked messages. The rest
 * cover text handling. IsSameMessageText ignores outer white space and inner line breaks.
 * PageTextAsTyped turns page emoji markup and serialiser entities back into typed text. A last
 * test pins the exact set of wide units treated as white space.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "wechat/WechatRecords.h"

namespace {

// The counter is process-wide: a child process made for this test alone
// starts it afresh.
TEST(WechatRecordsDeathTest, LocalIndexesStartAtTwoInAFreshProcessAndCopiesKeepTheirs) {
  // The threadsafe style re-executes the test binary to run only this test, so the child's counter
  // has not been advanced by earlier tests. The fast style forks and would inherit the parent's
  // count.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The two default messages draw 2 and 3. The copy keeps 2 and the assignment takes 3 from
  // second. The statement's stderr must match this text.
  EXPECT_EXIT(
      {
        WechatMsg first;
        WechatMsg second;
        WechatMsg copy(first);
        WechatMsg assigned;
        assigned = second;
        std::fprintf(stderr, "indexes %d %d %d %d\n", first.localIndex, second.localIndex, copy.localIndex,
                     assigned.localIndex);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "indexes 2 3 2 3\n");
}

TEST(WechatRecordsTest, NewRecordsTakeTheirDefaults) {
  const WechatMsg msg;
  // The message type alone defaults to -1, while every other number checked here starts at 0.
  EXPECT_EQ(msg.WxMsgType, -1);
  for (int32_t number : {msg.CreateTime, msg.robotAns, msg.FileSize, msg.VoiceLength, msg.dialogId, msg.fileId,
                         msg.mark, msg.groupHeadDownloadId})
    EXPECT_EQ(number, 0);
  EXPECT_EQ(msg.intakeTick, 0u);
  EXPECT_FALSE(msg.IsChatRoom || msg.IsSend || msg.isAit);
  for (const CefString* text : {&msg.HeadImgUrl, &msg.RemarkName, &msg.NickName, &msg.MsgId, &msg.MsgType, &msg.Uin,
                                &msg.ToUserName, &msg.FromUserName, &msg.GroupNick, &msg.GroupHeadImgUrl,
                                &msg.groupHeadUrl, &msg.OwnNick, &msg.MsgContent, &msg.exAitMsg, &msg.FileName,
                                &msg.userId})
    EXPECT_TRUE(text->empty());
  const WechatMsg next;
  // Each default-constructed message draws the next value, so two in a row differ by exactly one.
  EXPECT_EQ(next.localIndex, msg.localIndex + 1);

  // The constructor takes the nick name, remark name and user name in that order, and the other
  // fields stay empty or zero.
  const WechatContact contact(L"nick", L"remark", L"@user");
  EXPECT_EQ(contact.NickName, CefString(L"nick"));
  EXPECT_EQ(contact.RemarkName, CefString(L"remark"));
  EXPECT_EQ(contact.UserName, CefString(L"@user"));
  for (const CefString* text : {&contact.HeadImgUrl, &contact.faceurl, &contact.avatarPath, &contact.userId,
                                &contact.City, &contact.Province})
    EXPECT_TRUE(text->empty());
  for (int32_t number :
       {contact.Sex, contact.headDownloadId, contact.headDone, contact.dialogRequestId, contact.dialogId})
    EXPECT_EQ(number, 0);
  EXPECT_TRUE(contact.parkedMsgs.empty());

  const WechatReplyTask task(12, L"@user", L"text", REPLY_MARK_AGENT_ROBOT);
  EXPECT_EQ(task.dialogId, 12);
  EXPECT_EQ(task.userName, CefString(L"@user"));
  EXPECT_EQ(task.text, CefString(L"text"));
  // The agent-robot reply mark is pinned to the value 2.
  EXPECT_EQ(task.mark, 2);
}

TEST(WechatRecordsTest, ContactCopiesOwnTheirParkedMessages) {
  WechatContact original(L"nick", L"", L"");
  // resize default-constructs two messages, and each draws its own local index.
  original.parkedMsgs.resize(2);
  original.parkedMsgs[0].MsgContent = L"first";
  const int32_t index = original.parkedMsgs[0].localIndex;

  // Both the copy and the later assignment are changed afterwards. The original must stay
  // untouched, so its parked messages are not shared.
  WechatContact copy(original);
  WechatContact assigned(L"other", L"", L"");
  assigned = original;
  copy.parkedMsgs[0].MsgContent = L"changed";
  copy.parkedMsgs.pop_back();
  assigned.parkedMsgs.clear();

  ASSERT_EQ(original.parkedMsgs.size(), 2u);
  EXPECT_EQ(original.parkedMsgs[0].MsgContent, CefString(L"first"));
  // Copying a contact copies its messages without drawing new indexes.
  EXPECT_EQ(copy.parkedMsgs[0].localIndex, index);
  EXPECT_EQ(assigned.NickName, CefString(L"nick"));
}

TEST(WechatRecordsTest, SameMessageTextIgnoresOuterSpaceAndLineBreaksOnly) {
  const struct {
    const char* name;
    std::wstring first;
    std::wstring second;
    bool same;
  } cases[] = {
      {"leading space, trailing CR LF", L" hello world\r\n", L"hello world", true},
      {"LF inside", L"hello\nworld", L"helloworld", true},
      {"CR LF inside", L"line one\r\nline two", L"line oneline two", true},
      {"tabs and form feed at the ends", L"\t\v\fhi\t", L"hi", true},
      {"ideographic space at the ends", L"\u3000\u4f60\u597d\u3000", L"\u4f60\u597d", true},
      {"extra inner space", L"hello  world", L"hello world", false},
      {"inner tab", L"hello\tworld", L"hello world", false},
      {"inner ideographic space kept", L"a\u3000b", L"ab", false},
      {"letter case", L"Hello", L"hello", false},
      {"no-break space is not white space", L"\u00a0hi", L"hi", false},
      {"two empty texts", L"", L"", true},
      {"white space against empty", L" \r\n\u3000", L"", true},
      {"different texts", L"a", L"b", false},
  };
  // Each pair is compared in both orders, so the result must not depend on which text comes first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSameMessageText(c.first, c.second), c.same);
    EXPECT_EQ(IsSameMessageText(c.second, c.first), c.same);
  }
}

// The page's markup back to what the agent typed: emoji elements as the page
// script's cleaning writes them, and the entities of the serialiser.
TEST(WechatRecordsTest, PageTextAsTypedTurnsEmojiMarkupAndEntitiesBack) {
  // The source attribute the page's emoji images carry, added to several cases so the parser must
  // skip it.
  const std::wstring spacer = L" src=\"https://static.zel.example/zel/dist/fixed/img/spacer.gif\"";
  const struct {
    const char* name;
    std::wstring page;
    std::wstring typed;
  } cases[] = {
      {"plain text", L"hello", L"hello"},
      {"entities", L"A&amp;B &lt;b&gt; &quot;q&quot; &apos;s&apos; 50&nbsp;%", L"A&B <b> \"q\" 's' 50\u00a0%"},
      {"an escaped entity once", L"&amp;lt;", L"&lt;"},
      {"span of a character outside the BMP", L"ok<span class=\"emoji emoji1f604 emojiClass\"></span>", L"ok\U0001F604"},
      {"span of a BMP character", L"<span class=\"emoji emoji2764 emojiClass\"></span>!", L"\u2764!"},
      {"img", L"a<img class=\"emoji emoji1f600 emojiClass\"" + spacer + L">b", L"a\U0001F600b"},
      {"img with the src first and a closing slash", L"<img" + spacer + L" class=\"emoji1F44D\"/>", L"\U0001F44D"},
      {"a quoted \">\" before the class",
       L"<img src=\"https://h.example/?a>b\" class=\"emoji emoji1f600 emojiClass\">", L"\U0001F600"},
      {"the fixture's message", L"hi<span class=\"emoji emoji2764 emojiClass\"></span> <img class=\"emoji emoji1f600 emojiClass\"" + spacer + L">",
       L"hi\u2764 \U0001F600"},
      {"emoji next to entities", L"&lt;<span class=\"emoji emoji1f604 emojiClass\"></span>&gt;", L"<\U0001F604>"},
      {"markup typed by the agent", L"&lt;span class=\"emoji1f604\"&gt;&lt;/span&gt;",
       L"<span class=\"emoji1f604\"></span>"},
  };
  // The hex after "emoji" is read as a code point in either letter case. Entities are decoded
  // once, so "&amp;lt;" yields "&lt;" rather than "<".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PageTextAsTyped(c.page).ToWString(), c.typed);
  }
  // Other entities and markup that is no emoji element stay as they are:
  // unknown entities, a face image of the page, a class without hex or
  // without a character, a span with content, another element, a tag that
  // does not end.
  const std::wstring unchanged[] = {
      L"&copy; &#39;",
      L"<img class=\"qqemoji qqemoji13 emojiClass\"" + spacer + L">",
      L"<span class=\"emoji emojiClass\"></span>",
      L"<span class=\"emoji110000\"></span>",
      L"<span class=\"emojid800\"></span>",
      L"<span class=\"emoji1f604\">x</span>",
      L"<b class=\"emoji1f604\"></b>",
      L"<img class=\"emoji1f604\"",
  };
  // A code point above 0x10FFFF, a lone surrogate, a span with content, another tag name or an
  // unclosed tag each leave the input unchanged.
  for (const std::wstring& text : unchanged) EXPECT_EQ(PageTextAsTyped(text).ToWString(), text);
}

// The wide white-space class of the C runtime under UTF-8, as pinned here.
TEST(WechatRecordsTest, WhiteSpaceIsTheWideClassUnderUtf8) {
  // The 21 units accepted as white space. The no-break spaces 0x00A0, 0x2007 and 0x202F are not
  // among them.
  const std::set<char16_t> space = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x1680, 0x2000,
                                    0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2008, 0x2009,
                                    0x200A, 0x2028, 0x2029, 0x205F, 0x3000};
  // Every BMP unit, surrogates included, is placed after "x". Only trailing white space is
  // trimmed, so a match with "x" means the unit counts as white space.
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const std::wstring padded = L"x" + std::wstring(1, static_cast<wchar_t>(unit));
    // ASSERT stops at the first wrong unit, and the unit is printed in hex to name it.
    ASSERT_EQ(IsSameMessageText(padded, L"x"), space.count(static_cast<char16_t>(unit)) == 1) << std::hex << unit;
  }
}

}  // namespace
