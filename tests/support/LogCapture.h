// Collects the glog records written while it exists (from any thread).
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace test_support {

struct LogRecord {
  google::LogSeverity severity;
  std::string file;  // base name of the source file
  std::string message;
};

class LogCapture : public google::LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  using google::LogSink::send;
  void send(google::LogSeverity severity, const char* full_filename, const char* base_filename, int line,
            const google::LogMessageTime& time, const char* message, size_t message_len) override;

  std::vector<LogRecord> Records() const;
  // Records of that severity whose message starts with prefix.
  std::vector<LogRecord> Find(google::LogSeverity severity, const std::string& prefix) const;
  // Every message, one per line.
  std::string AllText() const;
  // Forgets the records collected so far.
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<LogRecord> m_records;
};

}  // namespace test_support
