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
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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
  EXPECT_EQ(next.localIndex, msg.localIndex + 1);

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
  EXPECT_EQ(task.mark, 2);
}

TEST(WechatRecordsTest, ContactCopiesOwnTheirParkedMessages) {
  WechatContact original(L"nick", L"", L"");
  original.parkedMsgs.resize(2);
  original.parkedMsgs[0].MsgContent = L"first";
  const int32_t index = original.parkedMsgs[0].localIndex;

  WechatContact copy(original);
  WechatContact assigned(L"other", L"", L"");
  assigned = original;
  copy.parkedMsgs[0].MsgContent = L"changed";
  copy.parkedMsgs.pop_back();
  assigned.parkedMsgs.clear();

  ASSERT_EQ(original.parkedMsgs.size(), 2u);
  EXPECT_EQ(original.parkedMsgs[0].MsgContent, CefString(L"first"));
  EXPECT_EQ(copy.parkedMsgs[0].localIndex, index);
  EXPECT_EQ(assigned.NickName, CefString(L"nick"));
}

TEST(WechatRecordsTest, SameMessageTextIgnoresOuterSpaceAndLineBreaksOnly) {
  const struct {
    const char* name;
    std::u16string first;
    std::u16string second;
    bool same;
  } cases[] = {
      {"leading space, trailing CR LF", u" hello world\r\n", u"hello world", true},
      {"LF inside", u"hello\nworld", u"helloworld", true},
      {"CR LF inside", u"line one\r\nline two", u"line oneline two", true},
      {"tabs and form feed at the ends", u"\t\v\fhi\t", u"hi", true},
      {"ideographic space at the ends", u"\u3000\u4f60\u597d\u3000", u"\u4f60\u597d", true},
      {"extra inner space", u"hello  world", u"hello world", false},
      {"inner tab", u"hello\tworld", u"hello world", false},
      {"inner ideographic space kept", u"a\u3000b", u"ab", false},
      {"letter case", u"Hello", u"hello", false},
      {"no-break space is not white space", u"\u00a0hi", u"hi", false},
      {"two empty texts", u"", u"", true},
      {"white space against empty", u" \r\n\u3000", u"", true},
      {"different texts", u"a", u"b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSameMessageText(c.first, c.second), c.same);
    EXPECT_EQ(IsSameMessageText(c.second, c.first), c.same);
  }
}

// The page's markup back to what the agent typed: emoji elements as the page
// script's cleaning writes them, and the entities of the serialiser.
TEST(WechatRecordsTest, PageTextAsTypedTurnsEmojiMarkupAndEntitiesBack) {
  const std::u16string spacer = u" src=\"https://static.zel.example/zel/dist/fixed/img/spacer.gif\"";
  const struct {
    const char* name;
    std::u16string page;
    std::u16string typed;
  } cases[] = {
      {"plain text", u"hello", u"hello"},
      {"entities", u"A&amp;B &lt;b&gt; &quot;q&quot; &apos;s&apos; 50&nbsp;%", u"A&B <b> \"q\" 's' 50\u00a0%"},
      {"an escaped entity once", u"&amp;lt;", u"&lt;"},
      {"span of a character outside the BMP", u"ok<span class=\"emoji emoji1f604 emojiClass\"></span>", u"ok\U0001F604"},
      {"span of a BMP character", u"<span class=\"emoji emoji2764 emojiClass\"></span>!", u"\u2764!"},
      {"img", u"a<img class=\"emoji emoji1f600 emojiClass\"" + spacer + u">b", u"a\U0001F600b"},
      {"img with the src first and a closing slash", u"<img" + spacer + u" class=\"emoji1F44D\"/>", u"\U0001F44D"},
      {"a quoted \">\" before the class",
       u"<img src=\"https://h.example/?a>b\" class=\"emoji emoji1f600 emojiClass\">", u"\U0001F600"},
      {"the fixture's message", u"hi<span class=\"emoji emoji2764 emojiClass\"></span> <img class=\"emoji emoji1f600 emojiClass\"" + spacer + u">",
       u"hi\u2764 \U0001F600"},
      {"emoji next to entities", u"&lt;<span class=\"emoji emoji1f604 emojiClass\"></span>&gt;", u"<\U0001F604>"},
      {"markup typed by the agent", u"&lt;span class=\"emoji1f604\"&gt;&lt;/span&gt;",
       u"<span class=\"emoji1f604\"></span>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PageTextAsTyped(c.page).ToString16(), c.typed);
  }
  // Other entities and markup that is no emoji element stay as they are:
  // unknown entities, a face image of the page, a class without hex or
  // without a character, a span with content, another element, a tag that
  // does not end.
  const std::u16string unchanged[] = {
      u"&copy; &#39;",
      u"<img class=\"qqemoji qqemoji13 emojiClass\"" + spacer + u">",
      u"<span class=\"emoji emojiClass\"></span>",
      u"<span class=\"emoji110000\"></span>",
      u"<span class=\"emojid800\"></span>",
      u"<span class=\"emoji1f604\">x</span>",
      u"<b class=\"emoji1f604\"></b>",
      u"<img class=\"emoji1f604\"",
  };
  for (const std::u16string& text : unchanged) EXPECT_EQ(PageTextAsTyped(text).ToString16(), text);
}

// The wide white-space class of the C runtime under UTF-8, as pinned here.
TEST(WechatRecordsTest, WhiteSpaceIsTheWideClassUnderUtf8) {
  const std::set<char16_t> space = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x1680, 0x2000,
                                    0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2008, 0x2009,
                                    0x200A, 0x2028, 0x2029, 0x205F, 0x3000};
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const std::u16string padded = u"x" + std::u16string(1, static_cast<char16_t>(unit));
    ASSERT_EQ(IsSameMessageText(padded, u"x"), space.count(static_cast<char16_t>(unit)) == 1) << std::hex << unit;
  }
}

}  // namespace
