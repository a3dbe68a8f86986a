// ERROR records of the program's log, with their source file.
#pragma once

#include <glog/logging.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordSink : public google::LogSink {
 public:
  RecordSink() { google::AddLogSink(this); }
  ~RecordSink() override { google::RemoveLogSink(this); }
  void send(google::LogSeverity severity, const char*, const char* base_filename, int, const std::tm*,
            const char* message, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (severity == google::GLOG_ERROR) records_.push_back(std::string(base_filename) + ": " + std::string(message, length));
    arrived_.notify_all();
  }
  std::vector<std::string> records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  // Blocks until count records have arrived (bounded, in case they never do).
  bool WaitForRecords(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return records_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> records_;
};
