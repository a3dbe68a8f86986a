#include "services/UploaderBase.h"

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
    m_pause.Reset();
  } else {
    WaitAndResend(url);
  }
}

// Failures of one round wait for one pause; it runs while m_waiting holds addresses.
void CUploaderBase::WaitAndResend(const std::string& url) {
  m_waiting.push_back(url);
  if (m_waiting.size() > 1) return;
  // Without a timer the upload goes out again at once rather than never.
  if (!m_pause.Start()) ResendWaiting();
}

void CUploaderBase::ResendWaiting() {
  std::vector<std::string> urls;
  urls.swap(m_waiting);
  for (const std::string& url : urls) Post(url);
}
