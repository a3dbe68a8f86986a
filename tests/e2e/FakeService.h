// The platform's service for the end-to-end road, on the loopback HTTP
// server: records every request as a JSON line and answers per endpoint.
#pragma once

#include <json/json.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"

namespace e2e {

// Paths of the endpoints, as the client's built-in addresses have them.
extern const char kFileUploadPath[];
extern const char kStorePath[];
extern const char kCreateDialogPath[];
extern const char kMessagePushPath[];
extern const char kSetStatePath[];
extern const char kTextCountPath[];

// Pushes answered with an HTML error page before the service answers them.
constexpr int kRefusedPushes = 2;
constexpr int kDialogId = 57;
extern const char kServiceUserId[];
extern const char kRobotAnswer[];

// What a push answer holds for each incoming message.
enum class RobotAnswers {
  kGreeting,  // kRobotAnswer
  kLong,      // LongAnswer of the message id: an "ans" of about 220 bytes
  kNone,      // no robot answers
};

class FakeService {
 public:
  // The typed text of a kLong answer.
  static std::string LongAnswer(const std::string& msgId);

  // Records also go to `record_file` as JSON lines when it is not empty.
  explicit FakeService(const std::string& record_file = "");

  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const { return m_server.Url(path); }
  // Section "url" of a "test.ini" that routes every endpoint key here.
  std::string TestIni() const;

  // Each request so far: {"method", "target", "path", "body"} for plain
  // bodies, {"method", "target", "path", "parts": [{"headers", "content"}]}
  // for multipart ones (content base64-encoded).
  std::vector<Json::Value> Records() const;
  // The records from index `from` on.
  std::vector<Json::Value> RecordsFrom(size_t from) const;
  // Waits (bounded by real time) for a record at index `from` or later that
  // matches; its index, or -1.
  int WaitFor(const std::function<bool(const Json::Value&)>& match, size_t from, int timeout_ms) const;

  // While on, every push is answered with an HTML error page (its record
  // has "refused": true, as have the first kRefusedPushes).
  void SetOutage(bool on);
  void SetRobotAnswers(RobotAnswers answers);
  // Dialog-id requests for the contact of that nick name are answered
  // {"error_code":1} (their records have "failed": true); empty for none.
  void SetFailingDialogs(const std::string& nick);

  // The answer the service gives to `request` (also records it).
  test_support::ScriptedReply Answer(const test_support::RecordedRequest& request);

 private:
  Json::Value Record(const test_support::RecordedRequest& request) const;
  test_support::ScriptedReply PushAnswer(const Json::Value& body);

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<Json::Value> m_records;
  std::ofstream m_file;
  int m_pushes = 0;
  bool m_outage = false;
  RobotAnswers m_answers = RobotAnswers::kGreeting;
  std::string m_failingDialogs;
  int m_stored = 0;
  test_support::LoopbackHttpServer m_server;
};

// The request's path: its target without the query.
std::string PathOf(const std::string& target);
std::string Base64(const std::string& bytes);

}  // namespace e2e
