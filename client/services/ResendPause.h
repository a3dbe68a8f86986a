// The growing pause before a resend, on a timer of an own dispatcher: the
// first pause is 1 s, every pause started doubles the next one up to the
// maximum (5 minutes unless given), and Reset starts over after a delivery.
#pragma once

#include <functional>

#include "base/MessageDispatcher.h"

class CResendPause : private IMessageReceiver {
 public:
  static constexpr UINT kFirstPauseMs = 1000;
  static constexpr UINT kMaxPauseMs = 5 * 60 * 1000;

  // onEnd runs once when a started pause ends (never after destruction).
  explicit CResendPause(std::function<void()> onEnd, UINT maxPauseMs = kMaxPauseMs)
      : m_onEnd(std::move(onEnd)), m_maxPauseMs(maxPauseMs) {}

  // True when a pause runs (also one that ran already); false when no timer
  // could be started.
  bool Start();
  bool IsRunning() const { return m_running; }
  void Reset() { m_pauseMs = kFirstPauseMs; }

 private:
  // TIMER_UPLOAD_RESEND, the only timer of the own dispatcher.
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;

  std::function<void()> m_onEnd;
  UINT m_maxPauseMs;
  UINT m_pauseMs = kFirstPauseMs;
  bool m_running = false;
  CMessageDispatcher m_dispatcher;  // its window is made at the first pause
};
