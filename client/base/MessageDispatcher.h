// A hidden window that turns window messages and timers into calls on plain
// objects, on the thread that owns the window.
#pragma once

#include <windows.h>

#include <map>

// Receives a registered message as (number, wParam, lParam) exactly as sent,
// and a timer as (timer id, 0, 0).
class IMessageReceiver {
 public:
  virtual ~IMessageReceiver() = default;
  virtual void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) = 0;
};

LRESULT CALLBACK DispatcherWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Receivers are not owned. Every call belongs to the window's thread; other
// threads only post to GetHWND().
class CMessageDispatcher {
 public:
  CMessageDispatcher() = default;
  // Destroys the window, which ends its timers; receivers are not told.
  ~CMessageDispatcher();
  CMessageDispatcher(const CMessageDispatcher&) = delete;
  CMessageDispatcher& operator=(const CMessageDispatcher&) = delete;

  // 1 when the window exists (also when it existed already), 0 when the
  // class could not be registered or the window could not be made.
  int Create();
  // 0 for a null receiver, no window, or a number registered already; else 1.
  int RegisterMessage(UINT message, IMessageReceiver* receiver);
  // Returns the id; 0 for a null receiver, no window, an id that runs already
  // (it keeps its period and receiver) or a failed SetTimer.
  UINT StartTimer(UINT id, UINT period_ms, IMessageReceiver* receiver);
  // Nothing happens for an unknown id.
  void StopTimer(UINT id);
  // Forgets every message of the receiver; kills and forgets its timers.
  void RemoveReceiver(IMessageReceiver* receiver);

  HWND GetHWND() const { return m_hWnd; }

 private:
  friend LRESULT CALLBACK DispatcherWndProc(HWND, UINT, WPARAM, LPARAM);

  HWND m_hWnd = nullptr;
  std::map<UINT, IMessageReceiver*> m_messages;
  std::map<UINT, IMessageReceiver*> m_timers;
};
