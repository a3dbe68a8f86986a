// One run of the real Client for the end-to-end road: a copy of the program
// in a temporary install layout with its "test.ini", a temporary home, and
// the remote channel of the CEF stand-in's page-event driver.
#pragma once

#include <json/json.h>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class ClientRun {
 public:
  // Makes the layout; `keep` leaves it on disk at the end.
  ClientRun(const std::string& client_program, const std::string& test_ini, bool keep);
  // Kills a program still running and removes the layout.
  ~ClientRun();
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  const std::string& root() const { return m_root; }
  pid_t pid() const { return m_pid; }

  // Starts the program; false with the reason in `error`.
  bool Start(std::string& error);
  // Connects to the channel once the program listens (bounded wait); false
  // when the program ended first or the time ran out.
  bool Connect(int timeout_ms);
  // One message to the program, as one line.
  bool Send(const Json::Value& message);
  // The first message from the program, not taken before, that matches;
  // waits (bounded) for more. The match is taken.
  std::optional<Json::Value> WaitFor(const std::function<bool(const Json::Value&)>& match, int timeout_ms);
  // Every message received so far, taken or not.
  std::vector<Json::Value> Received() const;

  // SIGTERM, then waits (bounded) for the end; the exit code, or nullopt
  // when the program did not end by itself (it is killed then) or ended by a
  // signal.
  std::optional<int> Terminate(int timeout_ms);

  // Log files, "console.log" files, stdout and stderr of the run that hold
  // `text`.
  std::vector<std::string> FilesContaining(const std::string& text) const;

 private:
  // Reads what arrived within timeout_ms; false when the channel closed.
  bool Receive(int timeout_ms);

  std::string m_root;
  std::string m_program;
  bool m_keep;
  pid_t m_pid = -1;
  int m_fd = -1;
  std::string m_pending;
  std::vector<Json::Value> m_received;
  std::vector<bool> m_taken;
  size_t m_firstUntaken = 0;
};

}  // namespace e2e
