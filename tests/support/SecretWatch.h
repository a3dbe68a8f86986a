// Test helpers shared by the network tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// libcurl reads the proxy variables; tests talk to loopback servers directly.
void ClearProxyEnvironment();

class LogCapture;

// A global test environment: copies everything the process writes to stderr
// (passing it on) and every glog record, and fails the run at its end when
// any of them contains one of the secrets.
class SecretWatch : public ::testing::Environment {
 public:
  explicit SecretWatch(std::vector<std::string> secrets);
  ~SecretWatch() override;
  void SetUp() override;
  void TearDown() override;

 private:
  std::vector<std::string> m_secrets;
  std::unique_ptr<LogCapture> m_records;
  int m_saved_stderr = -1;
  int m_pipe_read = -1;
  std::thread m_reader;
  std::string m_stderr_text;
};

}  // namespace test_support
