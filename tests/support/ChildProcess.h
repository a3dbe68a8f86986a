// A program that a test starts itself, with its standard output on a pipe.
// Waits are real-time and bounded; the destructor kills and reaps a child
// that still runs (only ever this test's own child).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program with the arguments and this process's environment,
  // in `folder` when one is given.
  bool Start(const std::string& path, const std::vector<std::string>& arguments = {},
             const std::string& folder = "");
  pid_t pid() const { return pid_; }

  // The next line of its standard output (without the newline); false when
  // none comes within the time or the output ended.
  bool ReadLine(std::string* line, int timeout_ms = 10000);
  // Waits for the end and reaps it: the exit code, 128 + signal when a signal
  // ended it, -1 when it did not end within the time.
  int Wait(int timeout_ms = 10000);
  // Whether it has ended (reaped or not).
  bool Ended() const;
  // SIGKILL and reap.
  void Kill();

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int out_ = -1;
  std::string buffered_;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace test_support
