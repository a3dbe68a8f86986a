/*
 * Serves a Unix-socket line protocol between the browser process and one external test. A Channel
 * listens on its own thread, splits incoming bytes into newline-ended JSON lines and posts each
 * line to the UI queue. There HandleLine turns it into page events: load ends, new script
 * contexts, queries, registered page functions and downloads. Reports flow the other way through
 * Report, which writes one JSON line, or keeps it in a bounded backlog until a test connects.
 * StartRemoteDriver publishes the single Channel in g_channel and StopRemoteDriver drops it.
 * Dropping the last reference joins the listener and removes the socket path.
 */
#include "src/download.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "include/cef_parser.h"
#include "include/cef_values.h"
#include "src/model.h"
#include "src/page_script.h"
#include "src/process_internal.h"
#include "src/remote_driver.h"
#include "src/string_units.h"

namespace cef_internal {

namespace {

constexpr char kPathVariable[] = "ZEL_CEF_DRIVER";
// A longer line is dropped whole.
constexpr size_t kMaxLine = 64u << 20;
// Nesting of page values that a report follows; deeper ones are null.
constexpr int kMaxDepth = 32;
// Reports kept while no test is connected: the newest ones within both
// limits, the oldest dropped first.
constexpr size_t kBacklogReports = 1000;
constexpr size_t kBacklogBytes = 8u << 20;

class Channel {
 public:
  // Null when the socket cannot be made.
  static std::shared_ptr<Channel> Open(const std::string& path) {
    // Close-on-exec keeps child processes from inheriting the socket.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating zero, so a path as long as the field, or
    // longer, is refused.
    if (path.size() >= sizeof address.sun_path) {
      close(fd);
      return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A socket left by an earlier run is replaced; any other file stays.
    struct stat existing;
    // lstat does not follow links, so a symbolic link that points at a socket is not a socket here
    // and is kept.
    if (lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) unlink(path.c_str());
    // The socket file takes the socket's own mode (less the umask) when it is
    // bound, so it never exists with access for others.
    const bool bound = fchmod(fd, 0600) == 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    int wake[2];
    // Any failing step undoes the earlier ones. The path is unlinked only when this call bound it.
    if (!bound || chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
      if (bound) unlink(path.c_str());
      close(fd);
      return nullptr;
    }
    // The constructor is private, so make_shared cannot be used.
    auto channel = std::shared_ptr<Channel>(new Channel(path, fd, wake));
    // The thread holds a raw pointer. The destructor joins the thread before any member goes away,
    // so the thread never outlives the Channel.
    channel->thread_ = std::thread([raw = channel.get()] { raw->Listen(); });
    return channel;
  }

  ~Channel() {
    const char byte = 0;
    // One byte on the wake pipe makes poll in Listen return, and Listen then exits.
    if (write(wake_[1], &byte, 1) < 0) {
      // The listener also ends when the pipe is closed below; it is joined first.
    }
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) close(client_);
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
    unlink(path_.c_str());
  }

  void Send(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ < 0) {
      // Example: with 1000 lines kept, a 1001st pushes out the oldest. A single line over 8 MiB
      // pushes out everything, itself included, leaving the backlog empty.
      backlog_bytes_ += line.size();
      backlog_.push_back(line);
      while (!backlog_.empty() && (backlog_.size() > kBacklogReports || backlog_bytes_ > kBacklogBytes)) {
        backlog_bytes_ -= backlog_.front().size();
        backlog_.pop_front();
      }
      return;
    }
    SendLocked(line);
  }

 private:
  Channel(std::string path, int fd, const int wake[2]) : path_(std::move(path)), listen_(fd) {
    wake_[0] = wake[0];
    wake_[1] = wake[1];
  }

  // A test that stopped reading loses the rest; its hang-up ends it.
  void SendLocked(const std::string& line) {
    // Partial sends loop. An error or a zero-byte send abandons the rest of the line, so the test
    // may receive it cut off. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    size_t sent = 0;
    while (sent < line.size()) {
      const ssize_t n = send(client_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  void Listen() {
    std::string pending;
    bool dropping = false;
    for (;;) {
      int client;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        client = client_;
      }
      // The wake pipe comes first so that shutdown wins over pending work. The client slot is
      // polled only while a test is connected.
      pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}, {client, POLLIN, 0}};
      // -1 waits without a timeout; a failed poll, such as one interrupted by a signal, just
      // retries.
      if (poll(fds, client >= 0 ? 3 : 2, -1) < 0) continue;
      // Any event on the wake pipe, including its hang-up, ends the thread.
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) {
        const int accepted = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
          // One test at a time: a new connection replaces the old one.
          std::lock_guard<std::mutex> lock(mutex_);
          if (client_ >= 0) close(client_);
          client_ = accepted;
          // A new test starts with an empty line buffer and first receives the backlog, in order.
          pending.clear();
          dropping = false;
          for (const std::string& line : backlog_) SendLocked(line);
          backlog_.clear();
          backlog_bytes_ = 0;
          continue;
        }
      }
      // When accept failed, or only the listening socket fired, the client is not read this round.
      if (client < 0 || !fds[2].revents) continue;
      char buffer[65536];
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      // Zero or an error means the test hung up. Only the connection this read came from is
      // closed, and later reports go to the backlog again.
      if (n <= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (client_ == client) {
          close(client_);
          client_ = -1;
        }
        continue;
      }
      pending.append(buffer, static_cast<size_t>(n));
      // Each complete line is posted on its own. Bytes after the last newline wait in pending for
      // the next read.
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        // After an oversized line, the next newline ends that line, so its tail is skipped rather
        // than handled.
        if (dropping) {
          dropping = false;
          continue;
        }
        PostToBrowserProcess(TID_UI, [line] { HandleLine(line); });
      }
      // Example: 64 MiB plus one byte with no newline clears pending and sets dropping, so the
      // rest of that line, up to its newline, is ignored.
      if (pending.size() > kMaxLine) {
        pending.clear();
        dropping = true;
      }
    }
  }

  static void HandleLine(const std::string& line);

  const std::string path_;
  const int listen_;
  int wake_[2];
  std::thread thread_;
  std::mutex mutex_;
  int client_ = -1;
  std::deque<std::string> backlog_;
  size_t backlog_bytes_ = 0;
};

// Guards g_channel only. Report copies the pointer and sends outside this lock.
std::mutex g_mutex;
std::shared_ptr<Channel> g_channel;

void Report(CefRefPtr<CefDictionaryValue> message) {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    channel = g_channel;
  }
  if (!channel) return;
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(message);
  const std::string text = CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
  // An empty result from CefWriteJSON sends nothing; otherwise each report is exactly one line.
  if (!text.empty()) channel->Send(text + "\n");
}

CefRefPtr<CefDictionaryValue> NewReport(const char* kind, int browser_id) {
  CefRefPtr<CefDictionaryValue> message = CefDictionaryValue::Create();
  message->SetString("kind", kind);
  message->SetInt("browser", browser_id);
  return message;
}

// A page value as a JSON value: functions and what lies deeper than
// kMaxDepth become null.
CefRefPtr<CefValue> PageValue(CefRefPtr<CefV8Value> value, int depth) {
  CefRefPtr<CefValue> result = CefValue::Create();
  // depth is 0 for the top value. Example: a value nested 33 levels below the top has depth 33 and
  // becomes null.
  if (!value || !value->IsValid() || depth > kMaxDepth || value->IsFunction() || value->IsNull() ||
      value->IsUndefined()) {
    result->SetNull();
  } else if (value->IsBool()) {
    result->SetBool(value->GetBoolValue());
  } else if (value->IsDouble()) {
    // Every number: whole ones within 32 bits are written as ints, those
    // JSON cannot hold as null.
    const double number = value->GetDoubleValue();
    if (!std::isfinite(number))
      result->SetNull();
    else if (number >= -2147483648.0 && number <= 2147483647.0 && number == static_cast<int>(number))
      result->SetInt(static_cast<int>(number));
    else
      result->SetDouble(number);
  } else if (value->IsString()) {
    result->SetString(value->GetStringValue());
  } else if (value->IsArray()) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    // Each element keeps its index; elements that become null still take their slot.
    for (int i = 0; i < value->GetArrayLength(); ++i) list->SetValue(i, PageValue(value->GetValue(i), depth + 1));
    result->SetList(list);
  } else if (value->IsObject()) {
    CefRefPtr<CefDictionaryValue> object = CefDictionaryValue::Create();
    std::vector<CefString> keys;
    value->GetKeys(keys);
    for (const CefString& key : keys) object->SetValue(key, PageValue(value->GetValue(key), depth + 1));
    result->SetDictionary(object);
  } else {
    result->SetNull();
  }
  return result;
}

bool Decode64(const std::string& text, std::string& bytes) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The length must be a multiple of 4.
  if (text.size() % 4) return false;
  bytes.clear();
  unsigned buffer = 0;
  int bits = 0;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      // '=' is allowed only in the last two places, at most twice, and no digit may follow it.
      if (i + 2 < text.size() || ++padding > 2) return false;
      continue;
    }
    const size_t digit = kAlphabet.find(text[i]);
    if (digit == std::string::npos || padding) return false;
    buffer = (buffer << 6) | static_cast<unsigned>(digit);
    bits += 6;
    // Each digit adds 6 bits, and a byte comes out once 8 are ready. Example: a final group with
    // one '=' holds three digits, 18 bits, which yields two bytes and drops the 2 leftover bits.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return true;
}

// Takes model().mutex itself, so callers must not hold it.
bool IsOpen(int browser_id) {
  std::lock_guard<std::mutex> lock(model().mutex);
  const BrowserRecord* browser = FindBrowser(browser_id);
  return browser && !browser->closed;
}

std::string MainUrl(int browser_id) {
  std::lock_guard<std::mutex> lock(model().mutex);
  const BrowserRecord* browser = FindBrowser(browser_id);
  // Empty for an unknown browser.
  return browser ? browser->frames.front().url : std::string();
}

// The frame that shows `url`: the main frame when `main` or when it shows
// it, else a sub-frame showing it, made when there is none.
int64 FrameShowing(int browser_id, const std::string& url, bool main) {
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    const BrowserRecord* browser = FindBrowser(browser_id);
    if (!browser) return 0;
    // An empty url, or main, always means the main frame.
    if (main || url.empty() || browser->frames.front().url == url) return browser->frames.front().id;
    for (const FrameRecord& frame : browser->frames)
      if (frame.url == url) return frame.id;
  }
  // A new sub-frame with an empty name, added after the lock is released.
  return AddFrame(browser_id, "", url);
}

void QueryDone(int browser_id, int id, const QueryAnswer& answer) {
  CefRefPtr<CefDictionaryValue> message = NewReport("query_done", browser_id);
  message->SetInt("id", id);
  message->SetBool("ok", answer.success);
  // A code is sent only for failures.
  if (!answer.success) message->SetInt("code", answer.code);
  message->SetString("text", answer.text);
  Report(message);
}

void Channel::HandleLine(const std::string& line) {
  CefRefPtr<CefValue> parsed = CefParseJSON(line, JSON_PARSER_RFC);
  // Lines that are not JSON objects, lack a string kind or an int browser, or name an unknown or
  // closed browser are dropped without a reply.
  if (!parsed || parsed->GetType() != VTYPE_DICTIONARY) return;
  CefRefPtr<CefDictionaryValue> m = parsed->GetDictionary();
  auto has = [&](const char* key, cef_value_type_t type) { return m->GetType(key) == type; };
  if (!has("kind", VTYPE_STRING) || !has("browser", VTYPE_INT)) return;
  const std::string kind = m->GetString("kind").ToString();
  const int browser = m->GetInt("browser");
  if (!IsOpen(browser)) return;

  if (kind == "load_end" && has("url", VTYPE_STRING)) {
    const std::string url = m->GetString("url").ToString();
    // main defaults to true and status to 200 when they are absent or of another type.
    const bool main = !has("main", VTYPE_BOOL) || m->GetBool("main");
    const int status = has("status", VTYPE_INT) ? m->GetInt("status") : 200;
    const int64 frame = FrameShowing(browser, url, main);
    if (main && !url.empty() && MainUrl(browser) != url) {
      // A main frame that shows another address gets there first, by itself;
      // its load ends once the render process took the new page.
      Navigate(browser, frame, url, false, HistoryStep::kNew);
      // Goes through the UI queue and then the browser's render queue, so EndLoad runs after tasks
      // already queued on both.
      PostToBrowserProcess(TID_UI, [=] {
        PostToRenderProcess(RenderProcessOf(browser), [=] { EndLoad(browser, frame, status); });
      });
    } else {
      EndLoad(browser, frame, status);
    }
  } else if (kind == "context_created" && has("url", VTYPE_STRING)) {
    // Creates the script context in the frame showing url, making a sub-frame when no frame does.
    // The main frame is never forced here.
    CreateFrameContext(browser, FrameShowing(browser, m->GetString("url").ToString(), false));
  } else if (kind == "query" && has("id", VTYPE_INT) && has("request", VTYPE_STRING)) {
    const int id = m->GetInt("id");
    // As the page script sends every query: persistent.
    QueryFromPage(
        browser, m->GetString("request").ToString(), true, 0,
        [browser, id](const QueryAnswer& answer) { QueryDone(browser, id, answer); },
        [browser, id](const PageCall& call) {
          // A call that ran without an exception needs no reply, since the first callback answers.
          // Otherwise the test gets the exception text, or a note that the page had no cefQuery.
          if (call.ran && call.exception.empty()) return;
          QueryAnswer refused;
          refused.text = call.ran ? call.exception : "cefQuery is not defined";
          QueryDone(browser, id, refused);
        });
  } else if (kind == "register" && has("name", VTYPE_STRING)) {
    const std::string name = m->GetString("name").ToString();
    // Calls the page's registerKsFunc with the name and a new function. When the page calls that
    // function, it reports its arguments to the test as JSON values and returns no value.
    CallPageFunction(
        browser, "registerKsFunc",
        [browser, name] {
          return CefV8ValueList{
              CefV8Value::CreateString(name),
              CreatePageFunction(name, [browser, name](const CefV8ValueList& arguments) {
                CefRefPtr<CefListValue> args = CefListValue::Create();
                for (size_t i = 0; i < arguments.size(); ++i)
                  args->SetValue(static_cast<int>(i), PageValue(arguments[i], 0));
                CefRefPtr<CefDictionaryValue> message = NewReport("page_call", browser);
                message->SetString("name", name);
                message->SetList("args", args);
                Report(message);
                return nullptr;
              })};
        },
        0);
  } else if (kind == "download" && has("url", VTYPE_STRING) && has("name", VTYPE_STRING) &&
             has("data", VTYPE_STRING)) {
    std::string bytes;
    // Bad base64 drops the whole line.
    if (!Decode64(m->GetString("data").ToString(), bytes)) return;
    StartDownload(browser, m->GetString("url").ToString(), bytes, m->GetString("name").ToString(), false);
  }
}

}  // namespace

void StartRemoteDriver() {
  const char* path = std::getenv(kPathVariable);
  // With the variable unset or empty there is no channel, and Report drops every report.
  if (!path || !*path) return;
  std::shared_ptr<Channel> channel = Channel::Open(path);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_channel = channel;
}

void StopRemoteDriver() {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The Channel is released when `channel` leaves scope after the lock, or later when a Report
    // still holding a copy finishes. Its destructor joins the listener and unlinks the socket.
    channel.swap(g_channel);
  }
}

void ReportBrowserCreated(int browser_id, const std::string& url) {
  CefRefPtr<CefDictionaryValue> message = NewReport("browser_created", browser_id);
  message->SetString("url", url);
  Report(message);
}

void ReportScriptRun(int browser_id, const CefString& code) {
  CefRefPtr<CefDictionaryValue> message = NewReport("injected", browser_id);
  message->SetInt("length", static_cast<int>(code.length()));
  // length counts the string's units; bom is true when the first unit is U+FEFF.
  message->SetBool("bom", code.length() > 0 && cef_internal::Units(code)[0] == 0xFEFF);
  Report(message);
}

}  // namespace cef_internal
