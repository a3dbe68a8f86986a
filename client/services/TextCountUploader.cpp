/*
 * Sends a text-count report through CUploaderBase's Post while a login exists and the count is
 * positive.
 */
#include "services/TextCountUploader.h"

#include "app/MainContext.h"
#include "services/ServiceUrls.h"

int CTextCountUploader::Upload(int textCount) {
  LoginInfo login;
  if (textCount <= 0 || !CMainContext::GetInstance()->GetLoginInfo(&login)) return 0;
  Post(FormatTextCountUrl(login.unit_id, login.ticket, login.uid, textCount));
  return 1;
}
