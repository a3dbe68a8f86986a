// Time limits of the transfers, with short limits passed to the client: a
// connection that never stands and an answer that never comes are aborted
// with code 2; a slow answer that keeps moving is not.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "http_client_fixture.h"
#include "LoopbackHttpServer.h"

namespace http_test {
namespace {

using test_support::LoopbackHttpServer;
using test_support::Reply;
using test_support::ScriptedReply;
using Framing = test_support::ScriptedReply::Framing;

// A listening socket on 127.0.0.1 that accepts nothing, its queue filled:
// the kernel drops further connection attempts, so they never stand.
class FullListener {
 public:
  FullListener() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_fd, 0) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    // Connect until one attempt does not complete: the queue is full then.
    for (int i = 0; i < 16; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      m_clients.push_back(fd);
      connect(fd, reinterpret_cast<sockaddr*>(&address), length);
      pollfd wait = {fd, POLLOUT, 0};
      if (poll(&wait, 1, 500) == 0) {
        m_full = true;
        return;
      }
    }
  }
  ~FullListener() {
    for (int fd : m_clients) close(fd);
    if (m_fd >= 0) close(m_fd);
  }
  bool full() const { return m_full; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  int m_fd = -1;
  int m_port = 0;
  bool m_full = false;
  std::vector<int> m_clients;
};

class HttpClientLimitsTest : public HttpClientTest {
 protected:
  void Limit(const HttpTransferLimits& limits) {
    client_ = std::make_unique<CHttpClient>(limits);
    ASSERT_EQ(client_->Init(), 1);
  }
  HttpRequest Download(const std::string& url) {
    HttpRequest request = MakeRequest(REQUEST_DOWNLOAD, url);
    request.file = Wide(dir_.File("download.bin"));
    return request;
  }
};

TEST(HttpClientLimitsConstantsTest, TheProgramsLimitsAreThirtySecondsToConnectAndOneMinuteBelowOneBytePerSecond) {
  EXPECT_EQ(CHttpClient::kTransferLimits.connectMs, 30000);
  EXPECT_EQ(CHttpClient::kTransferLimits.lowSpeedSeconds, 60);
}

TEST_F(HttpClientLimitsTest, AConnectionThatNeverStandsIsAbortedWithCode2) {
  Limit({300, 3600});
  FullListener listener;
  ASSERT_TRUE(listener.full());
  HttpRequest post = MakeRequest(REQUEST_JSON_POST, listener.Url("/v1/api/wx_msg_push"));
  post.post = "{}";
  for (const HttpRequest& request : {post, Download(listener.Url("/setup.exe"))}) {
    SCOPED_TRACE(request.type);
    const HttpResponse response = Run(request);
    EXPECT_EQ(response.code, 2);
    EXPECT_GE(response.elapsedMs, 0);
  }
}

TEST_F(HttpClientLimitsTest, AnAnswerThatNeverComesIsAbortedWithCode2) {
  Limit({30000, 1});
  LoopbackHttpServer server;
  server.AnswerOthers(Reply(200, "", Framing::kStall));
  HttpRequest post = MakeRequest(REQUEST_JSON_POST, server.Url("/v1/api/wx_msg_push"));
  post.post = "{}";
  const HttpRequest requests[] = {MakeRequest(REQUEST_GET, server.Url("/get")), post, Download(server.Url("/file"))};
  size_t n = 0;
  for (const HttpRequest& request : requests) {
    SCOPED_TRACE(request.type);
    const HttpResponse response = Run(request);
    EXPECT_EQ(response.code, 2);
    EXPECT_TRUE(response.body.empty());
    // The client gave the connection up.
    EXPECT_TRUE(server.WaitForClientsGone(++n, kWaitMs));
  }
}

// Small pieces a quarter second apart for about three times the limit.
TEST_F(HttpClientLimitsTest, ASlowAnswerThatKeepsMovingIsNotCut) {
  Limit({30000, 1});
  LoopbackHttpServer server;
  const std::string body = "{\"installer\":\"" + std::string(100, 'x') + "\"}";
  ScriptedReply slow = Reply(200, body, Framing::kChunked);
  slow.chunk_size = 10;
  slow.chunk_pause_ms = 250;
  server.AnswerOthers(slow);

  const HttpResponse get = Run(MakeRequest(REQUEST_GET, server.Url("/get")));
  EXPECT_EQ(get.code, 0);
  EXPECT_EQ(get.body, body);
  const HttpRequest download = Download(server.Url("/setup.exe"));
  EXPECT_EQ(Run(download).code, 0);
  EXPECT_EQ(test_support::ReadFileBytes(dir_.File("download.bin")), body);
}

}  // namespace
}  // namespace http_test
