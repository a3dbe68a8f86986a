// MaskSecrets on the texts the relay logs most: a push body of 50 messages
// and the service's answer with 50 robot answers. The baseline is one pass
// that copies the text and looks for "ticket" in it (the least a masker must
// do); prints both times per text and the ratio of ours to the baseline.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "base/LogMask.h"

namespace {

constexpr int kRounds = 2000;
constexpr int kRuns = 5;

std::string PushBody() {
  std::string body = "{\"msgs\":[";
  for (int i = 0; i < 50; ++i) {
    if (i) body += ',';
    body += "{\"ChatRoomNick\":\"\",\"CreateTime\":1765771200,\"FromUserName\":\"@8c1f0e2d9b7a\",\"IsChatRoom\":false,"
            "\"MsgContent\":\"relay message " + std::to_string(i) +
            " about the order\",\"MsgId\":\"relay-" + std::to_string(i) +
            "\",\"MsgType\":1,\"ToUserName\":\"@@5e4d3c2b1a09\",\"client_msg_id\":\"relay-" + std::to_string(i) +
            "\",\"dialog_id\":57,\"local_index\":" + std::to_string(1000 + i) + ",\"user_id\":\"u1\"}";
  }
  body += "],\"ticket\":\"T-7f3a9c2e5b1d\",\"uid\":7,\"unit_id\":3,\"wx_uin\":\"2233445566\"}";
  return body;
}

std::string AnswerBody() {
  std::string body = "{\"error_code\":0,\"robot_answers\":[";
  for (int i = 0; i < 50; ++i) {
    if (i) body += ',';
    body += "{\"ans\":\"Answer to message relay-" + std::to_string(i) + ": " + std::string(200, 'x') +
            "\",\"client_msg_id\":\"relay-" + std::to_string(i) + "\",\"dialog_id\":57}";
  }
  return body + "]}";
}

// Best of kRuns, in seconds, of kRounds calls.
double Time(const std::function<size_t()>& work) {
  double best = 1e9;
  size_t sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) sink += work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (sink == 0) std::puts("");
  return best;
}

void Compare(const char* name, const std::string& text) {
  const double ours = Time([&] { return MaskSecrets(text).size(); });
  const double baseline = Time([&] {
    std::string copy = text;
    return copy.size() + copy.find("ticket");
  });
  std::printf("%-12s %6zu bytes: MaskSecrets %.2f us, copy and find %.2f us, ratio %.1f\n", name, text.size(),
              ours * 1e6 / kRounds, baseline * 1e6 / kRounds, ours / baseline);
}

}  // namespace

int main() {
  Compare("push body", PushBody());
  Compare("answer body", AnswerBody());
  return 0;
}
