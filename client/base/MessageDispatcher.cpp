/*
 * Routes the messages and timer ticks of one hidden window to receivers registered by message
 * number or by timer id. Create registers the shared window class when needed, makes the window
 * and stores this object's pointer in the window's user data. DispatcherWndProc reads that pointer
 * back and looks up WM_TIMER in m_timers by timer id, and every other message in m_messages by
 * number. Registration only edits the two maps, plus SetTimer and KillTimer for timers, so Create
 * must succeed before anything can be registered.
 */
#include "base/MessageDispatcher.h"

#include <iterator>

namespace {

const wchar_t kDispatcherClass[] = L"zel_dispatcher";

// Registered once per process.
bool EnsureDispatcherClass() {
  WNDCLASSEXW existing;
  if (GetClassInfoExW(nullptr, kDispatcherClass, &existing)) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DispatcherWndProc;
  wc.lpszClassName = kDispatcherClass;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

// WM_TIMER is always looked up in m_timers, so a receiver registered for WM_TIMER through
// RegisterMessage is never called.
LRESULT CALLBACK DispatcherWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dispatcher = reinterpret_cast<CMessageDispatcher*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  // The pointer is used only while it points back at this window; messages that arrive before
  // Create stores it find null and go straight to DefWindowProcW.
  if (dispatcher && dispatcher->m_hWnd == hWnd) {
    const bool timer = message == WM_TIMER;
    const auto& receivers = timer ? dispatcher->m_timers : dispatcher->m_messages;
    const UINT id = timer ? static_cast<UINT>(wParam) : message;
    auto it = receivers.find(id);
    if (it != receivers.end()) {
      // Copied before the call: the receiver may stop its timer or remove itself meanwhile.
      IMessageReceiver* receiver = it->second;
      receiver->OnMessage(id, timer ? 0 : wParam, timer ? 0 : lParam);
    }
  }
  // Every message, dispatched or not, still gets the default handling.
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

CMessageDispatcher::~CMessageDispatcher() {
  if (m_hWnd) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

int CMessageDispatcher::Create() {
  if (m_hWnd) return 1;
  if (!EnsureDispatcherClass()) return 0;
  // A zero-size window that is never shown; it is an ordinary window rather than a message-only
  // one.
  m_hWnd = CreateWindowExW(0, kDispatcherClass, nullptr, WS_BORDER, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!m_hWnd) return 0;
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return 1;
}

int CMessageDispatcher::RegisterMessage(UINT message, IMessageReceiver* receiver) {
  if (!receiver || !m_hWnd || m_messages.count(message)) return 0;
  m_messages[message] = receiver;
  return 1;
}

UINT CMessageDispatcher::StartTimer(UINT id, UINT period_ms, IMessageReceiver* receiver) {
  if (!receiver || !m_hWnd || m_timers.count(id)) return 0;
  if (!SetTimer(m_hWnd, id, period_ms, nullptr)) return 0;
  m_timers[id] = receiver;
  return id;
}

void CMessageDispatcher::StopTimer(UINT id) {
  // An id that was never started, or was stopped already, leaves KillTimer uncalled.
  if (!m_timers.erase(id)) return;
  KillTimer(m_hWnd, id);
}

void CMessageDispatcher::RemoveReceiver(IMessageReceiver* receiver) {
  for (auto it = m_messages.begin(); it != m_messages.end();) {
    it = it->second == receiver ? m_messages.erase(it) : std::next(it);
  }
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->second == receiver) {
      KillTimer(m_hWnd, it->first);
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
}
