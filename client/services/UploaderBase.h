// GET uploads that are sent again, after a growing pause, until the service
// answers with JSON.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "services/RequesterBase.h"
#include "services/ResendPause.h"

// One pause per round of failures; it grows with every round and starts again
// after a delivered upload.
class CUploaderBase : public CRequesterBase {
 public:
  explicit CUploaderBase(IAsyncHttpClient* client = nullptr)
      : CRequesterBase(client), m_pause([this] { ResendWaiting(); }) {}

  // Nothing in flight and nothing waiting for its resend.
  bool IsIdle() const { return m_pending.empty() && m_waiting.empty(); }

 protected:
  // A GET of the address (UTF-8). An upload that does not start is dropped.
  void Post(const std::string& url);
  // Any JSON answer delivers the upload; its content is not read.
  void OnResponse(int id, bool ok, const Json::Value& answer) override;

 private:
  void WaitAndResend(const std::string& url);
  void ResendWaiting();

  std::map<int, std::string> m_pending;  // request id -> address
  std::vector<std::string> m_waiting;    // failed, to be sent when the pause ends
  CResendPause m_pause;
};
