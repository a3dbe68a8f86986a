// The network client of the browser process: one worker thread and one
// libcurl handle per request, completions delivered on the user-interface
// thread through the client's own dispatcher window.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "base/MessageDispatcher.h"
#include "services/AsyncHttpClient.h"

struct HttpTask;

// Time limits of every HTTP(S) transfer: the connection must stand within
// connectMs, and a transfer that moves less than 1 byte/s for lowSpeedSeconds
// is aborted (a slow but moving download goes on).
struct HttpTransferLimits {
  long connectMs;
  long lowSpeedSeconds;
};

class CHttpClient : public IAsyncHttpClient, public IMessageReceiver {
 public:
  static constexpr HttpTransferLimits kTransferLimits = {30000, 60};

  CHttpClient() = default;
  // Other limits than kTransferLimits, for tests.
  explicit CHttpClient(const HttpTransferLimits& limits) : m_limits(limits) {}
  ~CHttpClient() override;
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // Creates the dispatcher window; 1 on success (also when done already), else 0.
  int Init();
  int Request(const HttpRequest& request, IEventReceiver* receiver) override;
  // The receiver is forgotten and its transfers are stopped; no callback follows.
  void CancelReceiver(IEventReceiver* receiver) override;
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;

  // Certificate authorities (PEM file) for HTTPS verification in place of the
  // system's; empty (the default) keeps the system's.
  void SetCaFile(const std::string& path) { m_caFile = path; }

 private:
  // Stops every running transfer, waits for its worker and drops its completion.
  void TerminateAll();

  std::map<int, HttpTask*> m_pending;
  int m_nextId = 1;
  CMessageDispatcher* m_dispatcher = nullptr;
  std::string m_caFile;
  HttpTransferLimits m_limits = kTransferLimits;
};
