// The records of the WeChat automation: one chat message, one chat partner
// or group, and one text the client typed into a chat itself.
#pragma once

#include <cstdint>
#include <vector>

#include "include/internal/cef_string.h"

// The process-wide source of local indexes: starts at 1 and is incremented
// before each new message takes it, so the first message has 2.
class LocalIndexCounter {
 public:
  static int32_t Next() { return ++s_value; }

 private:
  static int32_t s_value;
};

struct WechatMsg {
  // Takes the next local index; copies keep theirs.
  WechatMsg();
  WechatMsg(const WechatMsg&) = default;
  WechatMsg& operator=(const WechatMsg&) = default;
  WechatMsg(WechatMsg&&) = default;
  WechatMsg& operator=(WechatMsg&&) = default;

  int32_t CreateTime = 0;
  uint32_t intakeTick = 0;  // GetTickCount at intake
  bool IsChatRoom = false;
  bool IsSend = false;
  CefString HeadImgUrl;
  CefString RemarkName;
  CefString NickName;
  CefString MsgId;
  CefString MsgType;  // "text", "img", "voice", "file" or as reported
  CefString Uin;
  int32_t WxMsgType = -1;
  CefString ToUserName;
  CefString FromUserName;
  CefString GroupNick;
  CefString GroupHeadImgUrl;
  CefString groupHeadUrl;
  CefString OwnNick;
  CefString MsgContent;
  CefString exAitMsg;
  bool isAit = false;
  int32_t robotAns = 0;  // 1 incoming, 0 own
  CefString FileName;
  int32_t FileSize = 0;
  int32_t VoiceLength = 0;
  int32_t dialogId = 0;
  int32_t fileId = 0;
  CefString userId;
  int32_t localIndex;
  int32_t mark = 0;  // 0 none, REPLY_MARK_AUTO_ANSWER, REPLY_MARK_AGENT_ROBOT
  int32_t groupHeadDownloadId = 0;
  // The uin of the account the message was taken in for; its push goes out
  // under this uin whichever account sends it.
  CefString accountUin;
};

constexpr int32_t REPLY_MARK_AUTO_ANSWER = 1;
constexpr int32_t REPLY_MARK_AGENT_ROBOT = 2;

struct WechatContact {
  WechatContact(const CefString& nickName, const CefString& remarkName, const CefString& userName)
      : UserName(userName), NickName(nickName), RemarkName(remarkName) {}

  CefString UserName;
  CefString NickName;
  CefString RemarkName;
  CefString HeadImgUrl;
  CefString faceurl;     // uploaded head image
  CefString avatarPath;  // downloaded head image
  CefString userId;      // service user id
  int32_t Sex = 0;
  CefString City;
  CefString Province;
  int32_t headDownloadId = 0;
  int32_t headDone = 0;
  int32_t dialogRequestId = 0;
  int32_t dialogId = 0;
  // After a failed dialog-id answer: the pause before the next request (0
  // before any failure) and the tick count from which it may go.
  uint32_t dialogRetryPauseMs = 0;
  uint32_t dialogRetryTick = 0;
  std::vector<WechatMsg> parkedMsgs;  // waiting for the dialog id, the channel id or the login
};

struct WechatReplyTask {
  WechatReplyTask(int32_t dialogId, const CefString& userName, const CefString& text, int32_t mark,
                  uint32_t recordTick = 0)
      : dialogId(dialogId), userName(userName), text(text), mark(mark), recordTick(recordTick) {}

  int32_t dialogId;
  CefString userName;
  CefString text;
  int32_t mark;
  uint32_t recordTick;  // GetTickCount when the text was typed
};

// Equal after white space at both ends (the wide C runtime class under
// UTF-8, U+3000 included) and every CR and LF are removed; case counts.
bool IsSameMessageText(const CefString& first, const CefString& second);

// A text of the page as the agent typed it. The page writes message text as
// markup: each emoji is an empty span, or an img, whose class has a token
// "emoji" followed by the character's hex code point; those elements become
// their character again, and the entities &amp; &lt; &gt; &quot; &apos; and
// &nbsp; in the text between them are decoded, all in one pass. Other markup
// and other entities stay as they are.
CefString PageTextAsTyped(const CefString& text);
