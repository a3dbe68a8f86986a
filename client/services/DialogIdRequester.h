// Asks the service for the dialog id and service user id of a WeChat contact.
#pragma once

#include "include/internal/cef_string.h"
#include "services/RequesterBase.h"

// Receives the results of a CDialogIdRequester (the WeChat account).
class IDialogIdReceiver {
 public:
  virtual ~IDialogIdReceiver() = default;
  // Once per answered request; dialogId 0 and an empty userId when the
  // service gave none.
  virtual void OnDialogIdResult(int requestId, int dialogId, const CefString& userId) = 0;
};

class CDialogIdRequester : public CRequesterBase {
 public:
  explicit CDialogIdRequester(IDialogIdReceiver* owner, IAsyncHttpClient* client = nullptr)
      : CRequesterBase(client), m_owner(owner) {}

  // The contact as the page reports it and the agent's own uin. The request
  // id, 0 when not logged in or when the request did not start.
  int Request(const CefString& nick, const CefString& remark, const CefString& faceurl, const CefString& wx_uin,
              int sex, const CefString& city, const CefString& province);

 protected:
  void OnResponse(int id, bool ok, const Json::Value& answer) override;

 private:
  IDialogIdReceiver* m_owner;
};
