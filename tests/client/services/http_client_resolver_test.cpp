// Destroying the HTTP client while a name lookup hangs. The lookup needs a
// resolver that never answers: a child process gets a mount namespace of its
// own in which /etc/resolv.conf names a local UDP port that reads nothing back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "SecretWatch.h"
#include "TempDir.h"
#include "services/HttpClient.h"

namespace {

constexpr int kSkip = 77;
constexpr int kDestroyDeadlineMs = 5000;  // the lookup itself hangs for 30 s
constexpr int kChildDeadlineMs = 90000;

struct ChildResult {
  int code = -1;
  std::string text;
};

void Say(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) < 0) _exit(3);
}

// A resolver address of its own on the loopback network, port 53 (resolv.conf
// takes no port): 127.x.y.53 from the process id.
int BindSilentResolver(std::string* address) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const unsigned n = static_cast<unsigned>(getpid()) + static_cast<unsigned>(attempt) * 7919u;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    addr.sin_addr.s_addr = htonl((127u << 24) | (((n >> 8) % 254 + 1) << 16) | ((n % 254 + 1) << 8) | 53u);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
      *address = text;
      return fd;
    }
  }
  close(fd);
  return -1;
}

class Receiver : public IAsyncHttpClient::IEventReceiver {
 public:
  void OnRequestComplete(int, const HttpResponse*) override {}
};

// Runs in the child; the exit code is 0 (passed), kSkip or a failure, the
// pipe carries the reason.
int RunChild(int out, const std::string& dir) {
  if (unshare(CLONE_NEWNS) != 0) {
    Say(out, std::string("no mount namespace here (unshare: ") + std::strerror(errno) + ")");
    return kSkip;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    Say(out, std::string("mounts cannot be made private here: ") + std::strerror(errno));
    return kSkip;
  }
  std::string address;
  const int resolver = BindSilentResolver(&address);
  if (resolver < 0) {
    Say(out, "no local port 53 to bind a silent resolver to");
    return kSkip;
  }
  const std::string conf = dir + "/resolv.conf";
  std::ofstream(conf) << "nameserver " << address << "\noptions timeout:30 attempts:1\n";
  if (mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    Say(out, std::string("/etc/resolv.conf cannot be replaced here: ") + std::strerror(errno));
    return kSkip;
  }

  auto client = std::make_unique<CHttpClient>();
  if (client->Init() != 1) {
    Say(out, "the client did not start");
    return 2;
  }
  Receiver receiver;
  HttpRequest request;
  request.type = REQUEST_GET;
  request.url = "http://zel-resolver-never-answers.test/state";
  if (client->Request(request, &receiver) == 0) {
    Say(out, "the request did not start");
    return 2;
  }
  // The lookup runs once its query reaches the resolver, which keeps silent.
  pollfd query = {resolver, POLLIN, 0};
  if (poll(&query, 1, 20000) != 1) {
    Say(out, "no name query reached the silent resolver");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  client.reset();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (ms > kDestroyDeadlineMs) {
    Say(out, "destroying the client took " + std::to_string(ms) + " ms");
    return 1;
  }
  return 0;
}

ChildResult RunInChild(const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) return {-1, "fork failed"};
  if (pid == 0) {
    close(fds[0]);
    const int code = RunChild(fds[1], dir);
    _exit(code);  // no exit handlers: the abandoned lookup thread may still run
  }
  close(fds[1]);
  ChildResult result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildDeadlineMs);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(fds[0]);
      return {-1, "the child process hung"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a real child process
  }
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(HttpClientResolverTest, DestructionDoesNotWaitForAHangingNameLookup) {
  test_support::ClearProxyEnvironment();
  test_support::TempDir dir;
  const ChildResult result = RunInChild(dir.path());
  if (result.code == kSkip) GTEST_SKIP() << "skipped: " << result.text;
  EXPECT_EQ(result.code, 0) << result.text;
}

}  // namespace
