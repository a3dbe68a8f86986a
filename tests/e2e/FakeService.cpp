/*
 * Plays the platform service behind the loopback HTTP server. Every request goes through Answer,
 * which turns it into a JSON record, picks a reply by path, appends the record under m_mutex and
 * then wakes any waiters. The Set* methods flip the outage, robot-answer and failing-dialog
 * switches under the same mutex, so the next request sees them. Records, RecordsFrom and WaitFor
 * read the record list. TestIni points each test.ini endpoint key at this server, so recorded
 * paths compare equal to the k*Path constants.
 */
#include "FakeService.h"

#include "JsonText.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace e2e {

const char kFileUploadPath[] = "/v1/store/upload_file";
const char kStorePath[] = "/store";
const char kCreateDialogPath[] = "/v1/api/wx_create_dialog";
const char kMessagePushPath[] = "/v1/api/wx_msg_push";
const char kSetStatePath[] = "/v1/unit/set_wp_online_state";
const char kTextCountPath[] = "/v1/bi/work_record_write";
// Answered by a successful wx_create_dialog together with kDialogId; the road checks both in later
// pushes.
const char kServiceUserId[] = "u1";
const char kRobotAnswer[] = "您好";

namespace {

test_support::ScriptedReply JsonReply(const Json::Value& value) {
  test_support::ScriptedReply reply = test_support::Reply(200, Compact(value));
  reply.headers.push_back({"Content-Type", "application/json"});
  return reply;
}

}  // namespace

// A target without '?' comes back whole; "/v1/x?a=1" gives "/v1/x".
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// Standard padded base64, where each 3 bytes become 4 characters. One byte left over gives 2
// characters and "==", two give 3 and "=": "M" (0x4D) encodes to "TQ==". Empty input gives an
// empty string.
std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The unsigned char casts keep high bytes such as PNG's 0x89 from sign-extending into the
    // other bits.
    const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) text += kAlphabet[(n >> shift) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned n = (unsigned char)bytes[i] << 16 | (two ? (unsigned char)bytes[i + 1] << 8 : 0);
    text += kAlphabet[(n >> 18) & 63];
    text += kAlphabet[(n >> 12) & 63];
    text += two ? kAlphabet[(n >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

// Pads with dots to at least 150 characters. For "relay-3" the 27-character prefix gets 123 dots.
// The road reads the id back up to the first ':', so ids must not contain one.
std::string FakeService::LongAnswer(const std::string& msgId) {
  std::string text = "Answer to message " + msgId + ": ";
  text.resize(std::max<size_t>(text.size(), 150), '.');
  return text;
}

// Each switch is set under the mutex that Answer holds, so it applies from the next request on.
void FakeService::SetOutage(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_outage = on;
}

void FakeService::SetRobotAnswers(RobotAnswers answers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answers = answers;
}

void FakeService::SetFailingDialogs(const std::string& nick) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failingDialogs = nick;
}

// m_server is declared last and so is destroyed first, which stops the handler before the mutex
// and records it uses go away.
FakeService::FakeService(const std::string& record_file) {
  if (!record_file.empty()) m_file.open(record_file, std::ios::binary | std::ios::trunc);
  m_server.AnswerWith([this](const test_support::RecordedRequest& request) { return Answer(request); });
}

// The %d and %s placeholders pass through unchanged for the Client to fill; Url prefixes each path
// with this server's address.
std::string FakeService::TestIni() const {
  const std::pair<const char*, std::string> keys[] = {
      {"zel", "/passport/#/user/login?vvv=1"},
      {"zel-base", "/"},
      {"get-dialog", kCreateDialogPath},
      {"file-upload", std::string(kFileUploadPath) + "?uid=%d&tuid=%d&unit_id=%d&ticket=%s&suffix=%s&bucket=zel&dir=img"},
      {"push-msg", kMessagePushPath},
      {"upgrade", "/v1/gl/zel_client_ver_check?"},
      {"set-state", std::string(kSetStatePath) + "?uid=%d&unit_id=%d&ticket=%s&wxuin=%s&state=%d"},
      {"broadcast-upload", "/v1/bi/record_broadcast_msg?unit_id=%d&ticket=%s&uid=%d&uin=%s&send_ts=%d&send_user_num=%d"},
      {"text-count", std::string(kTextCountPath) + "?unit_id=%d&ticket=%s&uid=%d&text_count=%d"},
      {"log-upload", "/trigger?account=%s"},
  };
  std::string ini = "[url]\n";
  for (const auto& [key, path] : keys) ini += std::string(key) + "=" + Url(path) + "\n";
  return ini;
}

// Multipart parts are base64-encoded so binary uploads fit in a JSON string. Any other body is
// kept as raw text.
Json::Value FakeService::Record(const test_support::RecordedRequest& request) const {
  Json::Value record;
  record["method"] = request.method;
  record["target"] = request.target;
  record["path"] = PathOf(request.target);
  if (request.Header("Content-Type").find("multipart/form-data") == 0) {
    record["parts"] = Json::Value(Json::arrayValue);
    for (const test_support::FormPart& part : test_support::SplitMultipart(request)) {
      Json::Value entry;
      entry["headers"] = part.headers;
      entry["content"] = Base64(part.content);
      record["parts"].append(entry);
    }
  } else {
    record["body"] = request.body;
  }
  return record;
}

test_support::ScriptedReply FakeService::Answer(const test_support::RecordedRequest& request) {
  Json::Value record = Record(request);
  const std::string path = record["path"].asString();
  test_support::ScriptedReply reply;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The returned url points at kStorePath on this server, so the Client's next request is the
    // store upload.
    if (path == kFileUploadPath) {
      Json::Value answer;
      answer["error_code"] = 0;
      answer["sig"] = "s+1/=";
      answer["url"] = Url(kStorePath);
      answer["show_url"] = "x";
      reply = JsonReply(answer);
    } else if (path == kStorePath) {
      Json::Value answer;
      answer["code"] = 0;
      // Store requests are numbered from 1 ("/f/1", "/f/2", …); the road's Upload predicts the
      // same numbering.
      answer["data"]["access_url"] = Url("/f/" + std::to_string(++m_stored));
      reply = JsonReply(answer);
    } else if (path == kCreateDialogPath) {
      // An unparsable body or a missing from_user gives a null value, which never fails. Only an
      // exact nick match does.
      const Json::Value body = Parse(request.body).value_or(Json::Value());
      const Json::Value& from = body.isObject() ? body["from_user"] : Json::Value::nullSingleton();
      const bool fail = !m_failingDialogs.empty() && from.isObject() && from["nick"].isString() &&
                        from["nick"].asString() == m_failingDialogs;
      Json::Value answer;
      answer["error_code"] = fail ? 1 : 0;
      if (!fail) {
        answer["dialog_id"] = kDialogId;
        answer["user_id"] = kServiceUserId;
      }
      record["failed"] = fail;
      reply = JsonReply(answer);
    } else if (path == kMessagePushPath) {
      Json::Value body;
      body = Parse(request.body).value_or(Json::Value());
      // Called with the lock held, since it reads and updates m_pushes and reads m_outage and
      // m_answers.
      reply = PushAnswer(body);
      record["refused"] = reply.status != 200;
    } else {
      Json::Value answer;
      answer["error_code"] = 0;
      reply = JsonReply(answer);
    }
    // The record is appended and written to the file under one lock, so the file lines keep the
    // order of m_records.
    m_records.push_back(record);
    if (m_file.is_open()) m_file << Compact(record) << "\n" << std::flush;
  }
  m_changed.notify_all();
  return reply;
}

// Twice an HTML error page, and during an outage; then a robot answer for
// each incoming message.
test_support::ScriptedReply FakeService::PushAnswer(const Json::Value& body) {
  // m_pushes is incremented on every push, outage or not. Pushes 1 and 2 always get the 503 page,
  // and push 3 gets JSON unless the outage is on.
  if (++m_pushes <= kRefusedPushes || m_outage) {
    test_support::ScriptedReply page =
        test_support::Reply(503, "<html><head><title>503 Service Unavailable</title></head><body>busy</body></html>");
    page.headers.push_back({"Content-Type", "text/html"});
    return page;
  }
  Json::Value answer;
  answer["error_code"] = 0;
  const Json::Value& msgs = body.isObject() ? body["msgs"] : Json::Value::nullSingleton();
  // Messages whose from_user equals the body's wx_uin are the account's own, so they get no robot
  // answer; entries without a string from_user are skipped as well.
  const std::string own = body.isObject() && body["wx_uin"].isString() ? body["wx_uin"].asString() : "";
  if (msgs.isArray() && m_answers != RobotAnswers::kNone) {
    for (const Json::Value& msg : msgs) {
      if (!msg.isObject() || !msg["from_user"].isString() || msg["from_user"].asString() == own) continue;
      Json::Value ans;
      ans["error_code"] = 0;
      ans["data"]["state"] = 1;
      ans["data"]["confident"] = true;
      ans["data"]["answers"].append(m_answers == RobotAnswers::kLong ? LongAnswer(msg["client_msg_id"].asString())
                                                                     : kRobotAnswer);
      Json::Value element;
      element["client_msg_id"] = msg["client_msg_id"];
      element["dialog_id"] = msg["dialog_id"];
      // "ans" holds the answer serialised as a JSON string, not as a nested object.
      element["ans"] = Compact(ans);
      answer["robot_answers"].append(element);
    }
  }
  return JsonReply(answer);
}

std::vector<Json::Value> FakeService::Records() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records;
}

std::vector<Json::Value> FakeService::RecordsFrom(size_t from) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (from >= m_records.size()) return {};
  // A copy of the tail; a `from` at or past the end gives an empty list.
  return std::vector<Json::Value>(m_records.begin() + static_cast<std::ptrdiff_t>(from), m_records.end());
}

// The predicate runs at once and after each notify, so a record that already exists returns
// without waiting. `match` runs under m_mutex and must not call back into this object.
int FakeService::WaitFor(const std::function<bool(const Json::Value&)>& match, size_t from, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  int found = -1;
  m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (size_t i = from; i < m_records.size(); ++i)
      if (match(m_records[i])) {
        found = static_cast<int>(i);
        return true;
      }
    return false;
  });
  return found;
}

}  // namespace e2e
