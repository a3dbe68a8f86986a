/*
 * Asks the service for a contact's dialog id. Request puts the logged-in account's uid, unit_id
 * and ticket, the contact's details and the agent's wx_uin into one JSON object and posts it
 * through the base class's Send. OnResponse reads the answer and passes the result to the owner.
 */
#include "services/DialogIdRequester.h"

#include "app/MainContext.h"
#include "browser/value_conversion.h"
#include "services/ServiceUrls.h"

int CDialogIdRequester::Request(const CefString& nick, const CefString& remark, const CefString& faceurl,
                                const CefString& wx_uin, int sex, const CefString& city, const CefString& province) {
  LoginInfo login;
  if (!CMainContext::GetInstance()->GetLoginInfo(&login)) return 0;
  CefRefPtr<CefDictionaryValue> from = CefDictionaryValue::Create();
  from->SetString("nick", nick);
  from->SetString("remark", remark);
  from->SetString("faceurl", faceurl);
  from->SetInt("sex", sex);
  from->SetString("city", city);
  from->SetString("province", province);
  CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
  body->SetInt("uid", login.uid);
  body->SetInt("unit_id", login.unit_id);
  body->SetString("ticket", login.ticket);
  body->SetDictionary("from_user", from);
  body->SetString("wx_uin", wx_uin);

  HttpRequest request;
  request.url = GetCreateDialogUrl();
  request.type = REQUEST_JSON_POST;
  request.post = DictionaryToJson(body).ToString();
  return Send(request);
}

void CDialogIdRequester::OnResponse(int id, bool ok, const Json::Value& answer) {
  int dialogId = 0;
  CefString userId;
  // A failed request, a non-object answer, a non-zero error_code or a missing or mistyped field
  // each give dialogId 0 and an empty userId; e.g. {"error_code":0,"dialog_id":12,"user_id":"u1"}
  // gives 12 and u1.
  if (ok && answer.isObject()) {
    const Json::Value& code = answer["error_code"];
    const Json::Value& dialog = answer["dialog_id"];
    const Json::Value& user = answer["user_id"];
    if (IsJsonInt(code) && code.asInt() == 0 && IsJsonInt(dialog) && user.isString()) {
      dialogId = dialog.asInt();
      userId = user.asString();
    }
  }
  m_owner->OnDialogIdResult(id, dialogId, userId);
}
