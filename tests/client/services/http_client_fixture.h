// Shared by the HTTP client's tests: a recording receiver and a fixture that
// owns an initialised client on the test's thread (its user-interface thread).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SecretWatch.h"
#include "TempDir.h"
#include "services/HttpClient.h"
#include "win32/testing/message_driver.h"

namespace http_test {

// Secrets the tests send; no log record and no stderr line may hold them.
inline constexpr char kTicket[] = "T1cketS3cretValue";
inline constexpr char kFtpPassword[] = "Ftp@Pa55word";
inline constexpr char kFtpPasswordInUrl[] = "Ftp%40Pa55word";  // "@" percent-encoded in addresses

inline constexpr uint64_t kWaitMs = 30000;

struct Completion {
  int id;
  HttpResponse response;
  DWORD thread;
};

class Completions : public IAsyncHttpClient::IEventReceiver {
 public:
  void OnRequestComplete(int id, const HttpResponse* response) override {
    done.push_back({id, *response, GetCurrentThreadId()});
  }
  const Completion* Find(int id) const {
    for (const auto& c : done)
      if (c.id == id) return &c;
    return nullptr;
  }
  std::vector<Completion> done;
};

inline HttpRequest MakeRequest(HttpRequestType type, const std::string& url) {
  HttpRequest request;
  request.type = type;
  request.url = url;
  return request;
}

inline std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() { test_support::ClearProxyEnvironment(); }
  void SetUp() override { ASSERT_EQ(client_->Init(), 1); }
  void TearDown() override {
    client_.reset();
    win32::testing::ResetWindowing();
  }

  // Sends the request and pumps until its completion (bounded).
  HttpResponse Run(const HttpRequest& request) {
    const int id = client_->Request(request, &completions_);
    EXPECT_NE(id, 0);
    EXPECT_TRUE(win32::testing::PumpUntil([&] { return completions_.Find(id) != nullptr; }, kWaitMs));
    const Completion* c = completions_.Find(id);
    return c ? c->response : HttpResponse{};
  }

  std::unique_ptr<CHttpClient> client_ = std::make_unique<CHttpClient>();
  Completions completions_;
  test_support::TempDir dir_;
};

}  // namespace http_test
