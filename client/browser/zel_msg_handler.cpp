/*
 * Parses JSON queries from the workbench page and dispatches them through two command tables to
 * the ZELDelegate. OnQuery accepts a query only from the main frame at the service base URL. It
 * parses the request and holds any baseInfo ticket before logging the masked request. It then
 * searches kValueCommands when a "values" dictionary is present and kPlainCommands otherwise. Each
 * command's required keys are type-checked before its delegate method pointer or its run function
 * is invoked, and handled commands are answered with "<type> success.". The handler keeps
 * online_state and bot_shutup across queries, so "changePattern" can send partial updates.
 */
#include "base/Logging.h"

#include "browser/zel_msg_handler.h"

#include <string>
#include <vector>

#include "base/HeldSecrets.h"
#include "base/LogMask.h"
#include "app/MainContext.h"
#include "browser/frame_address.h"
#include "browser/value_conversion.h"
#include "include/wrapper/cef_helpers.h"
#include "services/ServiceUrls.h"

namespace zel {
namespace {

class Handler;

// One required argument. A key that is absent or holds another CEF value type makes OnQuery
// decline the whole query.
struct Key {
  const char* name;
  CefValueType type;
};

// A command of the page: the keys its arguments must hold and what it does,
// either a delegate call without arguments or `run`, which returns false when
// the query is taken but not answered.
struct Command {
  const char* type;
  std::vector<Key> keys;
  bool (*run)(Handler& handler, CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> args);
  // OnQuery tests call first and invokes run only when call is null, so every entry must set
  // exactly one of the two.
  void (ZELDelegate::*call)() = nullptr;
};

class Handler : public CefMessageRouterBrowserSide::Handler {
 public:
  explicit Handler(ZELDelegate* delegate) : delegate(delegate) {}

  bool OnQuery(CefRefPtr<CefBrowser> browser,
               CefRefPtr<CefFrame> frame,
               int64 query_id,
               const CefString& request,
               bool persistent,
               CefRefPtr<Callback> callback) override;

  // The reply mode after a "changePattern" carrying these arguments.
  int ChangePattern(CefRefPtr<CefDictionaryValue> args) {
    // Keys that are absent or not ints keep their earlier values. For example, a query with
    // online_state 1 and bot_shutup 1 gives 1. A later query with only online_state 3 gives 0. A
    // query after that with only online_state 1 gives 1 again, because bot_shutup is still 1.
    if (HasKeyOfType(args, "online_state", VTYPE_INT)) online_state = args->GetInt("online_state");
    if (HasKeyOfType(args, "bot_shutup", VTYPE_INT)) bot_shutup = args->GetInt("bot_shutup");
    // State 3 outranks bot_shutup, whatever its value.
    if (online_state == 3) return 0;
    if (online_state == 1 && bot_shutup == 1) return 1;
    return 2;
  }

  ZELDelegate* delegate;
  // These values hold until the page sends its own, so a first "changePattern" with no keys yields
  // 2.
  int online_state = 1;
  int bot_shutup = 0;
};

// Commands whose arguments come in a "values" object.
const Command kValueCommands[] = {
    {"baseInfo", {{"ticket", VTYPE_STRING}, {"unit_id", VTYPE_INT}, {"uid", VTYPE_INT}},
     [](Handler& h, CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> v) {
       // The delegate gets uid, unit_id, ticket, which is not the order of the table's keys; that
       // order matters only for the checks.
       h.delegate->OnBaseInfo(browser, v->GetInt("uid"), v->GetInt("unit_id"), v->GetString("ticket"));
       return true;
     }},
    {"insertInput", {{"dialogId", VTYPE_INT}, {"text", VTYPE_STRING}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       // isRobot is optional: absent or not a bool, it counts as false.
       h.delegate->InsertInput(v->GetInt("dialogId"), v->GetString("text"),
                               HasKeyOfType(v, "isRobot", VTYPE_BOOL) && v->GetBool("isRobot"));
       return true;
     }},
    {"switchWXWindow", {{"value", VTYPE_BOOL}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       h.delegate->SwitchWXWindow(v->GetBool("value"));
       return true;
     }},
    {"switchWechat", {{"uin", VTYPE_STRING}, {"nick", VTYPE_STRING}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       h.delegate->SwitchWechat(v->GetString("uin"), v->GetString("nick"));
       return true;
     }},
    {"closeWechat", {{"uin", VTYPE_STRING}, {"nick", VTYPE_STRING}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       h.delegate->CloseWechat(v->GetString("uin"), v->GetString("nick"));
       return true;
     }},
    {"showToolTip", {{"caption", VTYPE_STRING}, {"content", VTYPE_STRING}, {"groupId", VTYPE_INT}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       h.delegate->ShowToolTip(v->GetString("caption"), v->GetString("content"), v->GetInt("groupId"));
       return true;
     }},
    {"windowStyleChange", {{"left", VTYPE_INT}, {"right", VTYPE_INT}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       h.delegate->WindowStyleChange(v->GetInt("left"), v->GetInt("right"));
       return true;
     }},
    {"jumpChatPosition", {{"msgId", VTYPE_STRING}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       h.delegate->JumpChatPosition(v->GetString("msgId"));
       return true;
     }},
    {"changePattern", {},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       // The delegate gets the mode computed from the merged state, never the raw arguments.
       h.delegate->ChangePattern(h.ChangePattern(v));
       return true;
     }},
    {"getChannelId", {{"uin", VTYPE_STRING}, {"channelId", VTYPE_INT}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       h.delegate->GetChannelId(v->GetString("uin"), v->GetInt("channelId"));
       return true;
     }},
    {"jumpWxItem", {{"uin", VTYPE_STRING}, {"RemarkName", VTYPE_STRING}, {"NickName", VTYPE_STRING}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       // NickName is passed before RemarkName, although the table checks RemarkName first.
       h.delegate->JumpWxItem(v->GetString("uin"), v->GetString("NickName"), v->GetString("RemarkName"));
       return true;
     }},
    {"showIncomingCallTip", {{"telephone", VTYPE_STRING}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> v) {
       std::wstring text = v->GetString("telephone").ToWString();
       // The tip reads "<telephone> / <name>" only for a non-empty string name. For example,
       // telephone "100" and name "x" give "100 / x"; without a name it is "100" alone.
       if (HasKeyOfType(v, "name", VTYPE_STRING) && !v->GetString("name").empty())
         text += L" / " + v->GetString("name").ToWString();
       h.delegate->ShowIncomingCallTip(text);
       return true;
     }},
};

// Commands without a "values" object; their arguments are top-level keys.
const Command kPlainCommands[] = {
    {"toPassport", {}, nullptr, &ZELDelegate::ToPassport},
    {"refresh", {}, nullptr, &ZELDelegate::Refresh},
    {"addWechat", {}, nullptr, &ZELDelegate::AddWechat},
    {"flashTray", {}, nullptr, &ZELDelegate::FlashTray},
    {"flashCaption", {}, nullptr, &ZELDelegate::FlashCaption},
    {"screenShot", {},
     [](Handler&, CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue>) {
       // The capture is on the clipboard when the tool reports one.
       if (!CMainContext::GetInstance()->TakeScreenshot()) return false;
       // Paste goes to the main frame's focused element, so the capture lands wherever the page
       // has focus.
       browser->GetMainFrame()->Paste();
       return true;
     }},
    {"showBigPic", {{"url", VTYPE_STRING}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> r) {
       h.delegate->ShowBigPic(r->GetString("url"));
       return true;
     }},
    {"toManageMode", {{"mode", VTYPE_INT}},
     [](Handler& h, CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> r) {
       h.delegate->ToManageMode(r->GetInt("mode"));
       return true;
     }},
    {"closeIncomingCallTip", {}, nullptr, &ZELDelegate::CloseIncomingCallTip},
};

// The agent's ticket, held from the moment a base info brings it: no
// spelling of it reaches a log record from then on, this query's included.
void HoldBaseInfoTicket(CefRefPtr<CefDictionaryValue> root) {
  // It runs before the request is logged. A baseInfo without a values dictionary, or whose ticket
  // is not a string, holds nothing.
  if (root->GetString("type") != "baseInfo" || !HasKeyOfType(root, "values", VTYPE_DICTIONARY)) return;
  CefRefPtr<CefDictionaryValue> values = root->GetDictionary("values");
  if (HasKeyOfType(values, "ticket", VTYPE_STRING)) CHeldSecrets::Hold(values->GetString("ticket").ToString());
}

template <size_t N>
const Command* Find(const Command (&table)[N], const std::string& type) {
  // Linear search for an exact, case-sensitive match; a duplicate type later in a table could
  // never be reached.
  for (const Command& command : table)
    if (type == command.type) return &command;
  return nullptr;
}

bool Handler::OnQuery(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      int64,
                      const CefString& request,
                      bool,
                      CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // Only the workbench page itself speaks for the agent: not its sub-frames,
  // nor a page the workbench browser was taken to.
  if (!delegate || !browser || !IsMainFrameAt(frame, GetServiceBaseUrl())) return false;
  CefRefPtr<CefDictionaryValue> root = JsonToDictionary(request);
  // A request that is not a JSON object, or lacks a string "type", is declined with false, so
  // other handlers of the router may still take it.
  if (!root || !HasKeyOfType(root, "type", VTYPE_STRING)) return false;
  HoldBaseInfoTicket(root);
  LOG(INFO) << "client msg handler get: " << MaskSecrets(request.ToString());

  const std::string type = root->GetString("type").ToString();
  const bool has_values = HasKeyOfType(root, "values", VTYPE_DICTIONARY);
  // The presence of "values" alone picks the table. For example, {"type":"refresh"} runs refresh,
  // but {"type":"refresh","values":{}} matches nothing and is declined.
  const Command* command = has_values ? Find(kValueCommands, type) : Find(kPlainCommands, type);
  if (!command) return false;
  // Plain commands read their keys from the root, so showBigPic's "url" sits beside "type".
  CefRefPtr<CefDictionaryValue> args = has_values ? root->GetDictionary("values") : root;
  // Keys are checked before any delegate call, so a failing check leaves no side effect.
  for (const Key& key : command->keys)
    if (!HasKeyOfType(args, key.name, key.type)) return false;
  if (command->call) {
    (delegate->*command->call)();
  } else if (!command->run(*this, browser, args)) {
    // The query is taken but not answered; returning false here would let the router offer it to
    // other handlers.
    return true;
  }
  callback->Success(type + " success.");
  return true;
}

}  // namespace

// Allocated with new. The delegate pointer is fixed here, so a handler created with null declines
// every query.
CefMessageRouterBrowserSide::Handler* CreateHandler(ZELDelegate* delegate) { return new Handler(delegate); }

}  // namespace zel
