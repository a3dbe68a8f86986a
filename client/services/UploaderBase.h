// GET uploads that are sent again, after a growing pause, until the service
// answers with JSON.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/MessageDispatcher.h"
#include "services/RequesterBase.h"

class CUploaderBase : public CRequesterBase, private IMessageReceiver {
 public:
  // The pause before a resend starts here, doubles with every round of
  // failures up to the cap and starts again after a delivered upload.
  static constexpr UINT kFirstResendPauseMs = 1000;
  static constexpr UINT kMaxResendPauseMs = 5 * 60 * 1000;

  explicit CUploaderBase(IAsyncHttpClient* client = nullptr) : CRequesterBase(client) {}

 protected:
  // A GET of the address (UTF-8). An upload that does not start is dropped.
  void Post(const std::string& url);
  // Any JSON answer delivers the upload; its content is not read.
  void OnResponse(int id, bool ok, const Json::Value& answer) override;

 private:
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;
  void WaitAndResend(const std::string& url);
  void ResendWaiting();

  std::map<int, std::string> m_pending;  // request id -> address
  std::vector<std::string> m_waiting;    // failed, to be sent when the timer fires
  UINT m_pauseMs = kFirstResendPauseMs;
  CMessageDispatcher m_dispatcher;  // its window is made at the first failure
};
