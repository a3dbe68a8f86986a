#include "services/UploaderBase.h"

#include <algorithm>

#include "app/DispatcherIds.h"

void CUploaderBase::Post(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.type = REQUEST_GET;
  const int id = Send(request);
  if (id) m_pending[id] = url;
}

void CUploaderBase::OnResponse(int id, bool ok, const Json::Value&) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return;
  const std::string url = it->second;
  m_pending.erase(it);
  if (ok) {
    m_pauseMs = kFirstResendPauseMs;
  } else {
    WaitAndResend(url);
  }
}

// Failures of one round wait for one timer; the timer runs while m_waiting holds addresses.
void CUploaderBase::WaitAndResend(const std::string& url) {
  m_waiting.push_back(url);
  if (m_waiting.size() > 1) return;
  if (!m_dispatcher.Create() || !m_dispatcher.StartTimer(TIMER_UPLOAD_RESEND, m_pauseMs, this)) {
    // Without a timer the upload goes out again at once rather than never.
    ResendWaiting();
    return;
  }
  m_pauseMs = std::min(m_pauseMs * 2, kMaxResendPauseMs);
}

// TIMER_UPLOAD_RESEND, the only timer of the own dispatcher.
void CUploaderBase::OnMessage(UINT, WPARAM, LPARAM) {
  m_dispatcher.StopTimer(TIMER_UPLOAD_RESEND);
  ResendWaiting();
}

void CUploaderBase::ResendWaiting() {
  std::vector<std::string> urls;
  urls.swap(m_waiting);
  for (const std::string& url : urls) Post(url);
}
