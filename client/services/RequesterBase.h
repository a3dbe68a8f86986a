// Base of the service requesters: sends through the application's HTTP client
// and turns every completion into one call with the parsed JSON answer.
#pragma once

#include <json/value.h>

#include <string>

#include "services/AsyncHttpClient.h"

// A JSON integer that fits an int: not 1.0, not true, not "1".
bool IsJsonInt(const Json::Value& value);
// jsoncpp's default reader features; false for a text that does not parse
// (nesting too deep included).
bool ParseJson(const std::string& text, Json::Value* root);

class CRequesterBase : public IAsyncHttpClient::IEventReceiver {
 public:
  // Without a client the application's one is taken at the first send.
  explicit CRequesterBase(IAsyncHttpClient* client = nullptr) : m_client(client) {}
  // Running requests complete without a callback.
  ~CRequesterBase() override;
  CRequesterBase(const CRequesterBase&) = delete;
  CRequesterBase& operator=(const CRequesterBase&) = delete;

  void OnRequestComplete(int id, const HttpResponse* response) override;

 protected:
  // The request id, 0 when nothing started.
  int Send(const HttpRequest& request);
  // ok: the transfer succeeded and the body is JSON (answer is null otherwise).
  virtual void OnResponse(int id, bool ok, const Json::Value& answer) = 0;

 private:
  IAsyncHttpClient* m_client;
};
