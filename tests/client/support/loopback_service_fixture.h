// The real HTTP client on the test's thread (its user-interface thread), one
// service address led to a loopback server through test.ini, and a service
// login; plus wrappers that count requests and answers.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackHttpServer.h"
#include "SecretWatch.h"
#include "app/MainContext.h"
#include "services/HttpClient.h"
#include "services/ServiceUrls.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace client_test {

// Counts what reaches the real client, at the moment it is handed over.
class CountingClient : public IAsyncHttpClient {
 public:
  explicit CountingClient(IAsyncHttpClient& real) : m_real(real) {}
  int Request(const HttpRequest& request, IEventReceiver* receiver) override {
    ++requests;
    return m_real.Request(request, receiver);
  }
  void CancelReceiver(IEventReceiver* receiver) override { m_real.CancelReceiver(receiver); }
  int requests = 0;

 private:
  IAsyncHttpClient& m_real;
};

// Lets the real client start requests until `allowed` have started; later
// ones do not start (0).
class LimitedClient : public IAsyncHttpClient {
 public:
  LimitedClient(IAsyncHttpClient& real, int allowed) : m_real(real), m_allowed(allowed) {}
  int Request(const HttpRequest& request, IEventReceiver* receiver) override {
    if (m_allowed-- <= 0) return 0;
    return m_real.Request(request, receiver);
  }
  void CancelReceiver(IEventReceiver* receiver) override { m_real.CancelReceiver(receiver); }

 private:
  IAsyncHttpClient& m_real;
  int m_allowed;
};

// A requester that counts the answers it is given.
template <class Requester>
class AnswerCounting : public Requester {
 public:
  using Requester::Requester;
  int answers = 0;

 protected:
  void OnResponse(int id, bool ok, const Json::Value& answer) override {
    ++answers;
    Requester::OnResponse(id, ok, answer);
  }
};

// The client, the address override and the login, for a fixture of its own
// that calls StartClient and StopClient around each test.
class LoopbackService {
 protected:
  // key: the test.ini key of the address; path: its value on the server
  // (a template keeps its %d and %s).
  LoopbackService(const std::string& key, const std::string& path, const std::string& ticket)
      : LoopbackService({{key, path}}, ticket) {}
  // Several addresses: (key, path) each.
  LoopbackService(const std::vector<std::pair<std::string, std::string>>& addresses, const std::string& ticket) {
    test_support::ClearProxyEnvironment();
    std::string ini = "[url]\n";
    for (const auto& [key, path] : addresses) ini += key + "=" + m_server.Url(path) + "\n";
    m_folder.WriteFile("test.ini", ini);
    {
      win32::testing::ExecutablePathScope exe(m_folder.WPath("Client"));
      LoadUrlOverrides();
    }
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, ticket);
  }
  ~LoopbackService() {
    CMainContext::DeleteInstance();
    LoadUrlOverrides();
  }
  bool StartClient() { return m_http->Init() == 1; }
  void StopClient() {
    CMainContext::GetInstance()->m_pHttpClient = nullptr;
    m_http.reset();
  }

  win32::testing::ManualClockScope m_clock;
  test_support::LoopbackHttpServer m_server;
  win32::testing::TempDir m_folder;
  std::unique_ptr<CHttpClient> m_http = std::make_unique<CHttpClient>();
};

class LoopbackServiceTest : public ::testing::Test, protected LoopbackService {
 protected:
  using LoopbackService::LoopbackService;
  void SetUp() override { ASSERT_TRUE(StartClient()); }
  void TearDown() override {
    StopClient();
    win32::testing::ResetWindowing();
  }
};

}  // namespace client_test
