// A fake of the HTTP client for requester tests: records requests and
// answers them when the test says so.
#pragma once

#include <string>
#include <vector>

#include "services/AsyncHttpClient.h"

namespace client_test {

class FakeHttpClient : public IAsyncHttpClient {
 public:
  struct Sent {
    int id;
    HttpRequest request;
    IEventReceiver* receiver;
  };

  int Request(const HttpRequest& request, IEventReceiver* receiver) override {
    if (refuse) return 0;
    sent.push_back({next_id, request, receiver});
    return next_id++;
  }
  void CancelReceiver(IEventReceiver* receiver) override {
    for (Sent& s : sent)
      if (s.receiver == receiver) s.receiver = nullptr;
  }

  // Completes a request the way the HTTP client does (no call once cancelled).
  void Answer(int id, int code, const std::string& body) {
    for (Sent& s : sent) {
      if (s.id != id || !s.receiver) continue;
      HttpResponse response;
      response.code = code;
      response.elapsedMs = 5;
      response.body = body;
      IEventReceiver* receiver = s.receiver;
      receiver->OnRequestComplete(id, &response);
      return;
    }
  }
  void AnswerLast(int code, const std::string& body) { Answer(sent.back().id, code, body); }

  std::vector<Sent> sent;
  bool refuse = false;  // true: no request starts

 private:
  int next_id = 1;
};

}  // namespace client_test
