/*
 * A pause is started on a private dispatcher's timer and ends with a call to onEnd. Each Start
 * doubles the next pause until it reaches the cap.
 */
#include "services/ResendPause.h"

#include <algorithm>

#include "base/DispatcherIds.h"

bool CResendPause::Start() {
  if (m_running) return true;
  if (!m_dispatcher.Create() || !m_dispatcher.StartTimer(TIMER_UPLOAD_RESEND, m_pauseMs, this)) return false;
  m_running = true;
  // The doubling happens after the timer starts, so with the default cap the pauses run 1 s, 2 s,
  // 4 s … 256 s, then 300 s.
  m_pauseMs = std::min(m_pauseMs * 2, m_maxPauseMs);
  return true;
}

void CResendPause::OnMessage(UINT, WPARAM, LPARAM) {
  m_dispatcher.StopTimer(TIMER_UPLOAD_RESEND);
  m_running = false;
  m_onEnd();
}
