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

class LoopbackServiceTest : public ::testing::Test {
 protected:
  // key: the test.ini key of the address; path: its value on the server
  // (a template keeps its %d and %s).
  LoopbackServiceTest(const std::string& key, const std::string& path, const std::string& ticket)
      : LoopbackServiceTest({{key, path}}, ticket) {}
  // Several addresses: (key, path) each.
  LoopbackServiceTest(const std::vector<std::pair<std::string, std::string>>& addresses, const std::string& ticket) {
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
  ~LoopbackServiceTest() override {
    CMainContext::DeleteInstance();
    LoadUrlOverrides();
  }
  void SetUp() override { ASSERT_EQ(m_http->Init(), 1); }
  void TearDown() override {
    CMainContext::GetInstance()->m_pHttpClient = nullptr;
    m_http.reset();
    win32::testing::ResetWindowing();
  }

  win32::testing::ManualClockScope m_clock;
  test_support::LoopbackHttpServer m_server;
  win32::testing::TempDir m_folder;
  std::unique_ptr<CHttpClient> m_http = std::make_unique<CHttpClient>();
};

}  // namespace client_test
