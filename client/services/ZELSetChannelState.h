// Reports WeChat accounts offline to the service and tells its delegate when
// every report sent so far has been answered.
#pragma once

#include <map>

#include "include/internal/cef_string.h"
#include "services/RequesterBase.h"

class CZELSetChannelState : public CRequesterBase {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void OnAllStatesSent() = 0;
  };

  explicit CZELSetChannelState(Delegate* delegate, IAsyncHttpClient* client = nullptr)
      : CRequesterBase(client), m_delegate(delegate) {}

  // The request id; 0, with nothing sent and no OnAllStatesSent to follow,
  // when not logged in or when the request did not start.
  int SetState(const CefString& wxuin);

 protected:
  // Answered, whatever the answer; nothing is resent.
  void OnResponse(int id, bool ok, const Json::Value& answer) override;

 private:
  std::map<int, CefString> m_pending;  // request id -> uin reported
  Delegate* m_delegate;
};
