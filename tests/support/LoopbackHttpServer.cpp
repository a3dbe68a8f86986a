#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace test_support {

namespace {

// Upper bound for a buffered request head or a single CRLF line; past it the connection is
// dropped.
constexpr size_t kMaxHead = 64 * 1024;

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t\r");
  // Strips spaces and tabs at both ends and a CR at the end: " \tgzip\r" gives "gzip", and
  // all-blank text gives an empty string.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  // Header names compare without regard to case and the first match wins. A missing header gives
  // an empty string, which later parses as length 0.
  for (const auto& [key, value] : headers)
    if (EqualsNoCase(key, name)) return value;
  return std::string();
}

// Per-connection state owned by m_connections. done is set under the server mutex once its thread
// is finished with the socket, which lets AcceptLoop join the thread and drop the connection.
struct LoopbackHttpServer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::thread thread;
  bool done = false;
  std::string in;  // bytes read but not yet parsed

  // Appends what arrives to in; false at the end of the stream or on an error.
  bool ReadMore() {
    char buf[16384];
    int n = ssl ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(::recv(fd, buf, sizeof buf, 0));
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
    return true;
  }

  bool Write(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      // Loops because send and SSL_write may take only part of the data; any error or zero result
      // ends the write with false.
      int n = ssl ? SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent))
                  : static_cast<int>(::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL));
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads up to and including the next CRLF.
  bool ReadLine(std::string* line) {
    size_t eol;
    while ((eol = in.find("\r\n")) == std::string::npos) {
      // A line that grows past kMaxHead without a CRLF ends the read, so in never grows much
      // beyond that while waiting for a line.
      if (in.size() > kMaxHead || !ReadMore()) return false;
    }
    *line = in.substr(0, eol);
    in.erase(0, eol + 2);
    return true;
  }

  bool ReadExactly(size_t n, std::string* out) {
    while (in.size() < n)
      if (!ReadMore()) return false;
    out->append(in, 0, n);
    in.erase(0, n);
    return true;
  }

  bool ReadChunkedBody(std::string* body) {
    for (;;) {
      std::string line;
      if (!ReadLine(&line)) return false;
      // The size line is hex, and strtoul stops at any extension after it: "1a;x=y" gives 26
      // bytes. The CRLF that follows those bytes is consumed by the ReadLine after ReadExactly.
      size_t size = std::strtoul(line.c_str(), nullptr, 16);
      if (size == 0) {
        // A zero-size chunk ends the body; trailer lines are read and dropped up to the blank
        // line.
        while (ReadLine(&line) && !line.empty()) {
        }
        return true;
      }
      if (!ReadExactly(size, body) || !ReadLine(&line)) return false;
    }
  }
};

LoopbackHttpServer::LoopbackHttpServer(const TlsIdentity* tls) {
  // SSL_write sends without MSG_NOSIGNAL: a client that gave up (a refused
  // certificate, a cancelled transfer) must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  m_others.status = 404;
  m_others.body = "no route";
  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, tls->cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls->key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(ctx);
      throw std::runtime_error("loopback server: cannot load the TLS identity");
    }
    // The shared_ptr holds the context as void*, with a deleter that frees it as an SSL_CTX.
    m_tls_context.reset(ctx, [](void* p) { SSL_CTX_free(static_cast<SSL_CTX*>(p)); });
  }
  m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0 from value-initialization, so the kernel picks a free port, which getsockname
  // reads back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (m_listen_fd < 0 || ::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listen_fd, 256) != 0 || ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(m_wake_pipe, O_CLOEXEC) != 0) {
    if (m_listen_fd >= 0) ::close(m_listen_fd);
    throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
  }
  m_port = ntohs(addr.sin_port);
  m_accept_thread = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    for (auto& c : m_connections)
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
  }
  m_changed.notify_all();
  char wake = 1;
  (void)!::write(m_wake_pipe[1], &wake, 1);
  m_accept_thread.join();
  // No lock is taken here: after the accept thread has joined, nothing else adds to or removes
  // from m_connections.
  for (auto& c : m_connections) c->thread.join();
  ::close(m_listen_fd);
  ::close(m_wake_pipe[0]);
  ::close(m_wake_pipe[1]);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return std::string(m_tls_context ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::Answer(const std::string& path, ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes[path] = std::move(reply);
}

void LoopbackHttpServer::AnswerOthers(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_others = std::move(reply);
}

void LoopbackHttpServer::AnswerWith(std::function<ScriptedReply(const RecordedRequest&)> handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handler = std::move(handler);
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

bool LoopbackHttpServer::WaitForRequests(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return m_requests.size() >= n; });
}

bool LoopbackHttpServer::WaitForClientsGone(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return m_clients_gone >= n; });
}

ScriptedReply LoopbackHttpServer::ReplyFor(const RecordedRequest& request) const {
  // The query is cut off before lookup: "/items?id=3" is routed as "/items".
  std::string path = request.target.substr(0, request.target.find('?'));
  std::function<ScriptedReply(const RecordedRequest&)> handler;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_routes.find(path);
    // An exact route wins over the handler, and the fallback is used only when no handler is set.
    if (it != m_routes.end()) return it->second;
    if (!m_handler) return m_others;
    handler = m_handler;
  }
  // Outside the lock: a handler may wait, and other connections go on meanwhile.
  return handler(request);
}

void LoopbackHttpServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{m_listen_fd, POLLIN, 0}, {m_wake_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked under the lock, so no connection is added after the destructor has started shutting
    // connections down.
    if (m_stopping) {
      ::close(fd);
      return;
    }
    // Reap finished connections so that long runs keep few threads.
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = m_connections.erase(it);
      } else {
        ++it;
      }
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection* raw = connection.get();
    m_connections.push_back(std::move(connection));
    // The thread gets the raw pointer; the unique_ptr in m_connections keeps the Connection alive
    // until it is joined and erased.
    raw->thread = std::thread([this, raw] { Serve(raw); });
  }
}

void LoopbackHttpServer::Serve(Connection* c) {
  // Every exit path goes through finish, which frees the TLS state, closes the socket and marks
  // the connection done under the lock.
  auto finish = [&] {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (c->ssl) SSL_free(c->ssl);
    ::close(c->fd);
    c->fd = -1;
    c->done = true;
  };
  if (m_tls_context) {
    c->ssl = SSL_new(static_cast<SSL_CTX*>(m_tls_context.get()));
    SSL_set_fd(c->ssl, c->fd);
    if (SSL_accept(c->ssl) != 1) {
      ERR_clear_error();
      return finish();
    }
  }
  for (;;) {
    // Anything that does not start like a request line (a TLS hello, say) ends the connection.
    while (c->in.find("\r\n\r\n") == std::string::npos) {
      if (!c->in.empty() && !std::isupper(static_cast<unsigned char>(c->in[0]))) return finish();
      if (c->in.size() > kMaxHead || !c->ReadMore()) return finish();
    }
    RecordedRequest request;
    std::string line;
    c->ReadLine(&line);
    size_t sp1 = line.find(' ');
    size_t sp2 = line.rfind(' ');
    // The line needs two separate spaces: "GET /a HTTP/1.1" splits into method, target and
    // version, and a line with only one space is rejected.
    if (sp1 == std::string::npos || sp2 == sp1) return finish();
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    request.version = line.substr(sp2 + 1);
    while (c->ReadLine(&line) && !line.empty()) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    // A client that sends Expect: 100-continue waits for this interim answer before sending its
    // body.
    if (EqualsNoCase(request.Header("Expect"), "100-continue") && !c->Write("HTTP/1.1 100 Continue\r\n\r\n"))
      return finish();
    bool complete = EqualsNoCase(request.Header("Transfer-Encoding"), "chunked")
                        ? c->ReadChunkedBody(&request.body)
                        : c->ReadExactly(std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10),
                                         &request.body);
    if (!complete) return finish();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(request);
    }
    // The request is recorded and announced before its reply is chosen, so WaitForRequests sees it
    // even when the reply stalls or is delayed.
    m_changed.notify_all();

    ScriptedReply reply = ReplyFor(request);
    if (reply.framing == ScriptedReply::Framing::kStall) {
      // Until the server stops or the client gives up (closes or sends anything).
      pollfd fds[2] = {{c->fd, POLLIN | POLLRDHUP, 0}, {m_wake_pipe[0], POLLIN, 0}};
      while (::poll(fds, 2, -1) < 0) {
      }
      // Only an event on the client side counts as a departed client; a wake from the pipe during
      // shutdown does not.
      if (fds[0].revents) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_clients_gone;
      }
      m_changed.notify_all();
      return finish();
    }
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The delay ends early when the server stops.
      if (reply.delay_ms > 0)
        m_changed.wait_for(lock, std::chrono::milliseconds(reply.delay_ms), [&] { return m_stopping; });
      // The lock is released first because finish takes the same mutex.
      if (m_stopping) return (lock.unlock(), finish());
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    bool chunked = reply.framing == ScriptedReply::Framing::kChunked;
    head += chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "\r\n";
    if (chunked) {
      if (!c->Write(head)) return finish();
      // A 10-byte body with chunk_size 4 goes out as chunks of 4, 4 and 2 bytes, with the pause
      // between chunks but never before the first.
      for (size_t at = 0; at < reply.body.size(); at += reply.chunk_size) {
        if (at > 0 && reply.chunk_pause_ms > 0) {
          std::unique_lock<std::mutex> lock(m_mutex);
          m_changed.wait_for(lock, std::chrono::milliseconds(reply.chunk_pause_ms), [&] { return m_stopping; });
          if (m_stopping) return (lock.unlock(), finish());
        }
        std::string piece = reply.body.substr(at, reply.chunk_size);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!c->Write(size + piece + "\r\n")) return finish();
      }
      if (!c->Write("0\r\n\r\n")) return finish();
    } else if (reply.framing == ScriptedReply::Framing::kTruncated) {
      // The head announces the full length but only the first half follows: a 10-byte body sends
      // Content-Length: 10 and 5 bytes, then the connection closes.
      c->Write(head + reply.body.substr(0, reply.body.size() / 2));
      return finish();
    } else if (!c->Write(head + reply.body)) {
      return finish();
    }
    // Otherwise the connection stays open, and the loop reads the next request from the bytes
    // already held in in or from the socket.
    if (EqualsNoCase(request.Header("Connection"), "close")) return finish();
  }
}

ScriptedReply Reply(int status, std::string body, ScriptedReply::Framing framing) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.framing = framing;
  return reply;
}

std::vector<FormPart> SplitMultipart(const RecordedRequest& request) {
  const std::string type = request.Header("Content-Type");
  const size_t at = type.find("boundary=");
  // The Content-Type must start with "multipart/form-data;" and name a boundary; anything else
  // gives no parts.
  if (type.rfind("multipart/form-data;", 0) != 0 || at == std::string::npos) return {};
  const std::string delimiter = "--" + type.substr(at + 9);
  const std::string& body = request.body;
  std::vector<FormPart> parts;
  size_t pos = body.find(delimiter);
  // With boundary XY the delimiter is --XY. Each part starts after "--XY" plus CRLF; its head runs
  // to the first blank line and its body up to CRLF--XY. The closing "--XY--" is not followed by
  // CRLF, which ends the loop.
  while (pos != std::string::npos && body.compare(pos + delimiter.size(), 2, "\r\n") == 0) {
    size_t start = pos + delimiter.size() + 2;
    size_t next = body.find("\r\n" + delimiter, start);
    size_t blank = body.find("\r\n\r\n", start);
    // A part without a blank line before the next delimiter makes the whole body yield no parts.
    if (next == std::string::npos || blank == std::string::npos || blank > next) return {};
    parts.push_back({body.substr(start, blank - start), body.substr(blank + 4, next - blank - 4)});
    pos = next + 2;
  }
  return parts;
}

std::vector<std::pair<std::string, std::string>> DecodeQuery(const std::string& target) {
  const auto decode = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  const size_t question = target.find('?');
  if (question == std::string::npos) return pairs;
  const std::string query = target.substr(question + 1);
  // The <= lets the text after the last & count even when it is empty. "?a=1&b" gives (a, 1) and
  // (b, empty), and "?a=1&" adds a pair of two empty texts.
  for (size_t start = 0; start <= query.size();) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    pairs.emplace_back(decode(pair.substr(0, equals)),
                       equals == std::string::npos ? std::string() : decode(pair.substr(equals + 1)));
    start = end + 1;
  }
  return pairs;
}

}  // namespace test_support
