/*
 * Turns a robot's JSON answer into chat text that the client types by itself, or hands the
 * answer's data to the caller for the agent to decide. The document must parse and must carry an
 * error_code of 0, an object "data" and an integer "state"; otherwise the text is empty and *data
 * is left untouched. The state picks a branch, and the reply mode decides between typing and
 * handing over, together with whether the message is addressed.
 */
#include "wechat/RobotAnswer.h"

#include "app/MainContext.h"
#include "base/common/Utf8.h"
#include "services/RequesterBase.h"

namespace {

constexpr ReplyMode kModeAnswerAlways = 0;
constexpr ReplyMode kModeAnswerWhenConfident = 2;

// Non-empty array.
bool HasElements(const Json::Value& list) { return list.isArray() && !list.empty(); }

// The first text element of a non-empty array; empty when there is none.
std::string FirstText(const Json::Value& list) {
  for (const Json::Value& element : list)
    if (element.isString()) return element.asString();
  return std::string();
}

}  // namespace

std::string FormatNumberedList(const std::string& leadIn, const Json::Value& list) {
  if (!list.isArray()) return std::string();
  std::string text = leadIn;
  int number = 0;
  for (const Json::Value& element : list) {
    if (!element.isString()) continue;
    text += "\n" + std::to_string(++number) + ". " + element.asString();
  }
  // When no element is numbered, the lead-in is dropped too. For example, ["a", 3, "b"] with
  // lead-in L gives "L\n1. a\n2. b".
  return number ? text : std::string();
}

CefString BuildRobotAnswerText(const CefString& ans, const WechatMsg& msg, Json::Value* data) {
  Json::Value root;
  if (!ParseJson(ans.ToString(), &root) || !root.isObject()) return CefString();
  const Json::Value& code = root["error_code"];
  if (!IsJsonInt(code) || code.asInt() != 0) return CefString();
  const Json::Value& answer = root["data"];
  if (!answer.isObject()) return CefString();
  const Json::Value& state = answer["state"];
  if (!IsJsonInt(state)) return CefString();
  const Json::Value& answers = answer["answers"];
  // A private chat is always addressed; in a group, only a message that mentions the account is.
  const bool addressed = !msg.IsChatRoom || msg.isAit;
  const ReplyMode mode = CMainContext::GetInstance()->m_replyMode;

  std::string text;
  switch (state.asInt()) {
    case 1: {
      if (!HasElements(answers)) return CefString();
      const Json::Value& confident = answer["confident"];
      const bool sure = confident.isBool() && confident.asBool();
      // The answer is typed under kModeAnswerAlways, or under kModeAnswerWhenConfident only when
      // "confident" is true; in both cases only for an addressed message.
      const bool onItsOwn = (mode == kModeAnswerAlways || (mode == kModeAnswerWhenConfident && sure)) && addressed;
      if (!onItsOwn) {
        *data = answer;
        return CefString();
      }
      std::string list = FormatNumberedList(std::string(), answer["options"]);
      // Options come first; related questions are used, after their own lead-in, only when no
      // option is text.
      if (list.empty()) list = FormatNumberedList(WideToUtf8(L"\n你可能还想问以下问题："), answer["related_questions"]);
      text = FirstText(answers) + list;
      break;
    }
    case 2: {
      const Json::Value& recommend = answer["recommand"];
      if (!HasElements(recommend)) return CefString();
      if (mode != kModeAnswerAlways || !addressed) {
        *data = answer;
        return CefString();
      }
      text = FormatNumberedList(WideToUtf8(L"您是否想咨询以下问题："), recommend);
      break;
    }
    case 3: {
      // This state types only in private chats under kModeAnswerAlways, and never hands data to
      // the agent.
      if (!HasElements(answers) || mode != kModeAnswerAlways || msg.IsChatRoom) return CefString();
      text = FirstText(answers);
      const std::string hot = FormatNumberedList(WideToUtf8(L"目前大家比较关心以下问题："), answer["hot_questions"]);
      // The hot list starts a new line unless there is no first answer text.
      if (!hot.empty()) text += (text.empty() ? "" : "\n") + hot;
      break;
    }
    default:
      return CefString();
  }
  return CefString(text);
}
