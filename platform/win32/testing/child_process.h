// Test driver: a helper program started with pipes to its standard input and
// output, for tests that need a second process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace win32::testing {

class ChildProcess {
 public:
  // Starts program with the arguments (argv[0] is the program), in `folder`
  // when one is given.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder = std::string());
  // Closes its input and waits for it to end; kills it when it does not.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Writes one line (a line break is added).
  bool Send(const std::string& line);
  // The next line it wrote, waiting at most timeout_ms; empty on time-out or end.
  std::string ReadLine(int timeout_ms = 10000);
  // Closes its input and waits (at most timeout_ms) for it to end; its exit
  // code (128 + the signal when a signal ended it), -1 on time-out.
  int Wait(int timeout_ms = 10000);
  // Whether it has ended, reaped or not (it stays unreaped).
  bool Ended() const;
  // Ends it with SIGKILL and reaps it.
  void Kill();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
  int exit_code_ = -1;
};

}  // namespace win32::testing
