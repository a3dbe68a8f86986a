#include "services/DialogIdRequester.h"

#include <json/writer.h>

#include "app/MainContext.h"
#include "services/ServiceUrls.h"

int CDialogIdRequester::Request(const CefString& nick, const CefString& remark, const CefString& faceurl,
                                const CefString& wx_uin, int sex, const CefString& city, const CefString& province) {
  LoginInfo login;
  if (!CMainContext::GetInstance()->GetLoginInfo(&login)) return 0;
  Json::Value body(Json::objectValue);
  body["uid"] = login.uid;
  body["unit_id"] = login.unit_id;
  body["ticket"] = login.ticket.ToString();
  Json::Value& from = body["from_user"];
  from["nick"] = nick.ToString();
  from["remark"] = remark.ToString();
  from["faceurl"] = faceurl.ToString();
  from["sex"] = sex;
  from["city"] = city.ToString();
  from["province"] = province.ToString();
  body["wx_uin"] = wx_uin.ToString();

  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  HttpRequest request;
  request.url = GetCreateDialogUrl();
  request.type = REQUEST_JSON_POST;
  request.post = Json::writeString(writer, body);
  return Send(request);
}

void CDialogIdRequester::OnResponse(int id, bool ok, const Json::Value& answer) {
  int dialogId = 0;
  CefString userId;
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
