// Test helpers shared by the network tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// libcurl reads the proxy variables; tests talk to loopback servers directly.
void ClearProxyEnvironment();

// Looks for secrets in a text that comes in pieces, keeping only the end of
// what came that a secret split between two pieces may begin in.
class SecretScan {
 public:
  explicit SecretScan(std::vector<std::string> secrets);
  void Feed(const char* data, size_t size);
  // Whether the secret at that index has come.
  bool Seen(size_t index) const { return m_seen[index]; }

 private:
  std::vector<std::string> m_secrets;
  std::vector<bool> m_seen;
  size_t m_keep = 0;  // the longest secret's length less one
  std::string m_text;
};

// A global test environment: looks at everything the process writes to stderr
// (passing it on) and at every glog record as they come, and fails the run at
// its end when any of them contained one of the secrets. It keeps no copy of
// them, so that a long run costs it no memory.
class SecretWatch : public ::testing::Environment {
 public:
  explicit SecretWatch(std::vector<std::string> secrets);
  ~SecretWatch() override;
  void SetUp() override;
  void TearDown() override;

 private:
  class RecordWatch;
  std::vector<std::string> m_secrets;
  std::unique_ptr<RecordWatch> m_records;
  int m_saved_stderr = -1;
  int m_pipe_read = -1;
  std::thread m_reader;
  SecretScan m_stderr;
};

}  // namespace test_support
