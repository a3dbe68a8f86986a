// The reply rules of robot answers: what the client types into the chat by
// itself, or which answer data it hands to the workbench page.
#pragma once

#include <json/value.h>

#include <string>

#include "include/internal/cef_string.h"
#include "wechat/WechatRecords.h"

// The lead-in, then "\n1. a", "\n2. b" ... for the text elements of the array
// (other elements are skipped and take no number). Empty, without the
// lead-in, when there is no text element or the value is not an array.
std::string FormatNumberedList(const std::string& leadIn, const Json::Value& list);

// ans: the answer document as the push answer carries it; msg: the message it
// answers. Returns the text to type into the chat (empty for none); when the
// agent is to decide, copies the answer's "data" into *data (untouched
// otherwise). Reads the reply mode of the application context.
CefString BuildRobotAnswerText(const CefString& ans, const WechatMsg& msg, Json::Value* data);
