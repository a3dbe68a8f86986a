// Loopback GETs through CHttpClient against a bare libcurl loop, and a burst
// of concurrent requests.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>

#include "LoopbackHttpServer.h"
#include "SecretWatch.h"
#include "services/HttpClient.h"
#include "win32/testing/message_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

class Counter : public IAsyncHttpClient::IEventReceiver {
 public:
  void OnRequestComplete(int, const HttpResponse* response) override {
    ++done;
    if (response->code != 0 || response->body != "pong") ++failed;
  }
  int done = 0;
  int failed = 0;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct Loopback {
  Loopback() {
    test_support::ClearProxyEnvironment();
    test_support::ScriptedReply pong;
    pong.body = "pong";
    server.Answer("/ping", pong);
    client.Init();
    request.type = REQUEST_GET;
    request.url = server.Url("/ping");
  }
  test_support::LoopbackHttpServer server;
  CHttpClient client;
  HttpRequest request;
};

// Sends n GETs one after the other through the client; false when one failed.
bool ClientGets(Loopback& loopback, int n) {
  Counter counter;
  for (int i = 0; i < n; ++i) {
    loopback.client.Request(loopback.request, &counter);
    win32::testing::PumpUntil([&] { return counter.done == i + 1; }, 30000);
  }
  return counter.done == n && counter.failed == 0;
}

// The same with a bare libcurl easy handle per request.
bool BareGets(const std::string& url, int n) {
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    ok = curl_easy_perform(curl) == CURLE_OK && body == "pong" && ok;
    curl_easy_cleanup(curl);
  }
  return ok;
}

// 1,000 sequential GETs through the client against the same 1,000 through a
// bare libcurl loop, interleaved in blocks of 100 so that a change of machine
// load hits both alike. Iteration time is the client's; "ratio" is client/bare.
void BM_SequentialGets(benchmark::State& state) {
  const int blocks = 10, per_block = 100;
  Loopback loopback;
  double client_s = 0, bare_s = 0;
  for (auto _ : state) {
    double client_iteration = 0;
    for (int b = 0; b < blocks; ++b) {
      auto t0 = Clock::now();
      bool client_ok = ClientGets(loopback, per_block);
      auto t1 = Clock::now();
      bool bare_ok = BareGets(loopback.request.url, per_block);
      auto t2 = Clock::now();
      if (!client_ok || !bare_ok) state.SkipWithError("a request failed");
      client_iteration += Seconds(t0, t1);
      bare_s += Seconds(t1, t2);
    }
    state.SetIterationTime(client_iteration);
    client_s += client_iteration;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["client_ms"] = client_s * 1000 / iterations;
  state.counters["bare_ms"] = bare_s * 1000 / iterations;
  state.counters["ratio"] = client_s / bare_s;
}
BENCHMARK(BM_SequentialGets)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// 200 requests started at once; every one must complete exactly once.
void BM_ConcurrentGets(benchmark::State& state) {
  const int n = 200;
  Loopback loopback;
  for (auto _ : state) {
    Counter counter;
    for (int i = 0; i < n; ++i)
      if (loopback.client.Request(loopback.request, &counter) == 0) state.SkipWithError("a request did not start");
    win32::testing::PumpUntil([&] { return counter.done == n; }, 60000);
    win32::testing::PumpUntilIdle();
    state.counters["lost"] = n - counter.done;
    if (counter.done != n || counter.failed != 0) state.SkipWithError("requests lost or failed");
  }
}
BENCHMARK(BM_ConcurrentGets)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
