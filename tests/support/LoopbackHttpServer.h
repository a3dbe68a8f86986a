// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests: records every
// request and answers with scripted replies, over plain TCP or TLS.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent on the request line
  std::string version;
  HeaderList headers;
  std::string body;  // decoded when it came chunked

  // First header of that name (ignoring case); empty when absent.
  std::string Header(const std::string& name) const;
};

struct ScriptedReply {
  enum class Framing {
    kLength,     // Content-Length and the whole body
    kChunked,    // Transfer-Encoding: chunked, in chunks of chunk_size bytes
    kTruncated,  // Content-Length of the whole body, half of it sent, then the connection closes
    kStall,      // nothing is answered until the server stops or the client closes
  };
  int status = 200;
  std::string body;
  HeaderList headers;
  Framing framing = Framing::kLength;
  size_t chunk_size = 4096;
  int delay_ms = 0;  // the server waits this long before it answers
  int chunk_pause_ms = 0;  // kChunked: the server waits this long before every chunk after the first
};

// One part of a multipart/form-data body.
struct FormPart {
  std::string headers;
  std::string content;
};

// The parts of a multipart/form-data request body, in order; none when the
// body is not well formed.
std::vector<FormPart> SplitMultipart(const RecordedRequest& request);

// The query of a request target decoded as a web server does it: pairs at
// "&", name and value at the first "=", "+" a space, "%XX" one byte.
std::vector<std::pair<std::string, std::string>> DecodeQuery(const std::string& target);

// A reply of that status and body.
ScriptedReply Reply(int status, std::string body, ScriptedReply::Framing framing = ScriptedReply::Framing::kLength);

struct TlsIdentity {
  std::string cert_file;  // PEM certificate chain
  std::string key_file;   // PEM private key
};

class LoopbackHttpServer {
 public:
  // Plain HTTP without tls; HTTPS with that identity.
  explicit LoopbackHttpServer(const TlsIdentity* tls = nullptr);
  // Releases stalled answers, closes every connection and joins its threads.
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return m_port; }
  // "http://127.0.0.1:<port>" + path (or "https://...").
  std::string Url(const std::string& path) const;

  // The reply for requests whose path (target without the query) equals path.
  void Answer(const std::string& path, ScriptedReply reply);
  // The reply for any other path (default: 404 "no route").
  void AnswerOthers(ScriptedReply reply);
  // Computes the reply from the request (for paths without an Answer); it
  // runs on the connection's thread and may wait while others are served.
  void AnswerWith(std::function<ScriptedReply(const RecordedRequest&)> handler);

  std::vector<RecordedRequest> Requests() const;
  // Waits (bounded by real time) until n requests have arrived.
  bool WaitForRequests(size_t n, int timeout_ms) const;
  // Waits (bounded) until clients have closed n stalled connections.
  bool WaitForClientsGone(size_t n, int timeout_ms) const;

 private:
  struct Connection;
  void AcceptLoop();
  void Serve(Connection* connection);
  ScriptedReply ReplyFor(const RecordedRequest& request) const;

  std::shared_ptr<void> m_tls_context;  // SSL_CTX
  int m_listen_fd = -1;
  int m_wake_pipe[2] = {-1, -1};
  int m_port = 0;
  std::thread m_accept_thread;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_stopping = false;
  std::map<std::string, ScriptedReply> m_routes;
  ScriptedReply m_others;
  std::function<ScriptedReply(const RecordedRequest&)> m_handler;
  std::vector<RecordedRequest> m_requests;
  size_t m_clients_gone = 0;
  std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace test_support
