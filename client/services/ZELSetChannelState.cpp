/*
 * Sends the offline state of each uin as a GET built from the stored login, and tracks the request
 * ids until they are answered.
 */
#include "services/ZELSetChannelState.h"

#include "app/MainContext.h"
#include "services/ServiceUrls.h"

namespace {
constexpr int kStateOffline = 0;
}

int CZELSetChannelState::SetState(const CefString& wxuin) {
  LoginInfo login;
  if (!CMainContext::GetInstance()->GetLoginInfo(&login)) return 0;
  HttpRequest request;
  request.url = FormatSetStateUrl(login.uid, login.unit_id, login.ticket, wxuin, kStateOffline);
  request.type = REQUEST_GET;
  const int id = Send(request);
  if (id) m_pending[id] = wxuin;
  return id;
}

void CZELSetChannelState::OnResponse(int id, bool, const Json::Value&) {
  if (!m_pending.erase(id)) return;
  // This runs only when the last pending id is answered; an id that is not tracked here does
  // nothing.
  if (m_pending.empty()) m_delegate->OnAllStatesSent();
}
