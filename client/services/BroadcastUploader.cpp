/*
 * Hands the base's Post an address built from the login's unit id, ticket and uid plus the send
 * details.
 */
#include "services/BroadcastUploader.h"

#include "app/MainContext.h"
#include "services/ServiceUrls.h"

int CBroadcastUploader::Upload(const CefString& uin, int send_ts, int send_user_num) {
  LoginInfo login;
  if (send_ts < 1 || send_user_num < 1 || !CMainContext::GetInstance()->GetLoginInfo(&login)) return 0;
  Post(FormatBroadcastUrl(login.unit_id, login.ticket, login.uid, uin, send_ts, send_user_num));
  return 1;
}
