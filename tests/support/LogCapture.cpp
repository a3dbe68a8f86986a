/*
 * Registers itself as a glog sink for its whole lifetime and stores each record under a mutex,
 * because glog may call send from any logging thread. The readers take a locked copy and work on
 * that copy.
 */
#include "LogCapture.h"

namespace test_support {

LogCapture::LogCapture() { google::AddLogSink(this); }

LogCapture::~LogCapture() { google::RemoveLogSink(this); }

void LogCapture::send(google::LogSeverity severity, const char*, const char* base_filename, int,
                      const google::LogMessageTime&, const char* message, size_t message_len) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.push_back({severity, base_filename ? base_filename : "", std::string(message, message_len)});
}

std::vector<LogRecord> LogCapture::Records() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records;
}

std::vector<LogRecord> LogCapture::Find(google::LogSeverity severity, const std::string& prefix) const {
  std::vector<LogRecord> found;
  for (const auto& r : Records())
    if (r.severity == severity && r.message.compare(0, prefix.size(), prefix) == 0) found.push_back(r);
  return found;
}

std::string LogCapture::AllText() const {
  std::string text;
  for (const auto& r : Records()) text += r.message + "\n";
  return text;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.clear();
}

}  // namespace test_support
