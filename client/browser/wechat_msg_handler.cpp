/*
 * Browser-side end of the web-WeChat page's message-router queries. OnQuery accepts only queries
 * from a web-WeChat main frame whose text is a JSON object with a string "type"; the kind of
 * "values" then picks the path: an object goes to RunObjectCommand, a list is taken only for
 * "WxGotMsg", and anything else only for "WxScreenshot". A handled command calls one
 * WechatDelegate method and answers "<type> success."; returning false declines the query.
 */
#include "base/Logging.h"

#include "browser/wechat_msg_handler.h"

#include "DeploymentSettings.h"
#include "base/LogMask.h"
#include "app/MainContext.h"
#include "browser/frame_address.h"
#include "browser/value_conversion.h"
#include "include/wrapper/cef_helpers.h"

namespace wechat {
namespace {

// E.g. type "Wxlogin" answers "Wxlogin success.".
void Answer(CefRefPtr<CefMessageRouterBrowserSide::Callback> callback, const std::string& type) {
  callback->Success(type + " success.");
}

}  // namespace

bool IsWechatMainFrame(CefRefPtr<CefFrame> frame) {
  // Either origin counts; IsMainFrameAt also turns a null frame into false.
  return IsMainFrameAt(frame, WECHAT_ORIGIN_1) || IsMainFrameAt(frame, WECHAT_ORIGIN_2);
}

bool Handler::OnQuery(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      int64,
                      const CefString& request,
                      bool,
                      CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // Only the web-WeChat page itself speaks for the account.
  if (!IsWechatMainFrame(frame)) return false;
  const std::string text = request.ToString();
  // Strict parse: invalid JSON or a non-object root gives null.
  CefRefPtr<CefDictionaryValue> query = JsonToDictionary(request);
  // Without a delegate every query is declined, before anything is logged.
  if (!m_delegate || !query || !HasKeyOfType(query, "type", VTYPE_STRING)) return false;
  // The raw text is logged only after masking.
  LOG(INFO) << "wechat msg handler get: " << MaskSecrets(text);
  const std::string type = query->GetString("type").ToString();

  // A missing "values" gives VTYPE_INVALID and falls through to the screenshot case.
  const CefValueType values_type = query->GetType("values");
  if (values_type == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> values = query->GetDictionary("values");
    return values && RunObjectCommand(type, values, browser, callback);
  }
  if (values_type == VTYPE_LIST) {
    CefRefPtr<CefListValue> values = query->GetList("values");
    // The list goes back to the delegate as compact JSON text.
    if (!values || type != "WxGotMsg") return false;
    m_delegate->OnGotMessages(ListToJson(values));
    Answer(callback, type);
    return true;
  }
  if (type != "WxScreenshot") return false;
  // Without a capture the query stays open unanswered.
  CMainContext* context = CMainContext::GetInstance();
  // After a capture the main frame is told to paste, then the query is answered.
  if (context && context->TakeScreenshot()) {
    if (CefRefPtr<CefFrame> main_frame = browser->GetMainFrame()) main_frame->Paste();
    Answer(callback, type);
  }
  return true;
}

bool Handler::RunObjectCommand(const std::string& type,
                               CefRefPtr<CefDictionaryValue> values,
                               CefRefPtr<CefBrowser> browser,
                               CefRefPtr<Callback> callback) {
  // Each branch checks exactly the keys and types it reads; a missing or wrongly typed key
  // declines the query without calling the delegate.
  if (type == "Wxlogin") {
    if (!HasKeyOfType(values, "uin", VTYPE_STRING) || !HasKeyOfType(values, "nick", VTYPE_STRING) ||
        !HasKeyOfType(values, "headImg", VTYPE_STRING))
      return false;
    m_delegate->OnWechatLogin(browser, values->GetString("uin"), values->GetString("nick"),
                              values->GetString("headImg"));
  } else if (type == "WxloginOut") {
    if (!HasKeyOfType(values, "uin", VTYPE_STRING)) return false;
    m_delegate->OnWechatLogout(values->GetString("uin"));
  } else if (type == "WxSwitchContacts") {
    // No keys are checked; the whole object goes on as JSON.
    m_delegate->OnSwitchContact(DictionaryToJson(values));
  } else if (type == "WxDownload") {
    if (!HasKeyOfType(values, "url", VTYPE_STRING)) return false;
    m_delegate->OnDownload(values->GetString("url"));
  } else if (type == "WxNoticeCount") {
    // Only the type is checked; nothing is passed on, yet the query is answered.
    if (!HasKeyOfType(values, "count", VTYPE_INT)) return false;
  } else if (type == "WxJumpError") {
    if (!HasKeyOfType(values, "contact", VTYPE_BOOL) || !HasKeyOfType(values, "position", VTYPE_BOOL)) return false;
    m_delegate->OnJumpError(values->GetBool("contact"), values->GetBool("position"));
    return false;  // the page gets the router's failure
  } else if (type == "WxGroupMsgLog") {
    if (!HasKeyOfType(values, "uin", VTYPE_STRING) || !HasKeyOfType(values, "time", VTYPE_INT) ||
        !HasKeyOfType(values, "userNum", VTYPE_INT))
      return false;
    // A number with a fraction parses as a double and fails the int checks.
    m_delegate->OnGroupMessageLog(values->GetString("uin"), values->GetInt("time"), values->GetInt("userNum"));
  } else {
    // Unknown types are declined.
    return false;
  }
  Answer(callback, type);
  return true;
}

}  // namespace wechat
