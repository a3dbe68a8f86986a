// MaskSecrets on the texts the relay logs most: a push body of 50 messages
// and the service's answer with 50 robot answers. The baseline is one pass
// that copies the text and looks for "ticket" in it (the least a masker must
// do); prints both times per text and the ratio of ours to the baseline.
//
// Then the hostile shapes (names and separators repeated, long runs of
// backslashes or percent signs after a name, nested escaped members) at
// 256 KB and 1 MB, each with its time per byte as a ratio to the push
// body's. An argument gives the largest size in KB (1024 by default): the
// sizes above it are left out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/HeldSecrets.h"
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

// Seconds of one call on text: the best of three, each repeated until it
// took a tenth of a second.
double TimeOnce(const std::string& text) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    int calls = 0;
    size_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    double took;
    do {
      sink += MaskSecrets(text).size();
      ++calls;
      took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (took < 0.1);
    if (sink == 0) std::puts("");
    best = std::min(best, took / calls);
    if (took > 1.0) break;  // a slow shape: one run tells enough
  }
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

struct Shape {
  const char* name;
  std::string head;    // once at the start
  std::string unit;    // repeated up to the size
  std::string tail;    // once for each unit, at the end
};

std::string Build(const Shape& shape, size_t size) {
  std::string text = shape.head;
  std::string tail;
  while (text.size() + tail.size() + shape.unit.size() + shape.tail.size() <= size) {
    text += shape.unit;
    tail += shape.tail;
  }
  return text + tail;
}

// The push body as a logged-in client masks it: the login's ticket and the
// FTP account held. Measured last, so that the shapes above run with
// nothing held; against the name rules alone, the two measured by turns so
// that a change in the machine's load touches both.
void CompareWithHeldSecrets(const std::string& push) {
  double names = 1e9, held = 1e9, values = 1e9;
  for (int turn = 0; turn < 5; ++turn) {
    CHeldSecrets::ForgetAllForTesting();
    names = std::min(names, Time([&] { return MaskSecrets(push).size(); }));
    CHeldSecrets::Hold("T-7f3a9c2e5b1d");
    CHeldSecrets::Hold("zel-log-uploader");
    CHeldSecrets::Hold("Xq7mP2kL9wR4zT6b");
    held = std::min(held, Time([&] { return MaskSecrets(push).size(); }));
    values = std::min(values, Time([&] { return MaskHeldSecrets(push).size(); }));
  }
  std::printf("\npush body, ticket and FTP account held: %.2f us (held secrets' pass alone %.2f us, %.2f ns/byte), "
              "nothing held %.2f us, ratio %.2f\n",
              held * 1e6 / kRounds, values * 1e6 / kRounds, values * 1e9 / kRounds / push.size(),
              names * 1e6 / kRounds, held / names);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string push = PushBody();
  Compare("push body", push);
  Compare("answer body", AnswerBody());

  const size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) * 1024 : 1024 * 1024;
  const double normal = TimeOnce(push) / static_cast<double>(push.size());
  std::printf("\nper byte, push body (%zu bytes): %.2f ns\n", push.size(), normal * 1e9);
  std::printf("%-36s %9s %12s %10s\n", "shape", "size", "time", "per byte");
  const Shape shapes[] = {
      {"ticket= repeated", "", "ticket=", ""},
      {"ticket: repeated", "", "ticket: ", ""},
      {"{ticket: repeated", "", "{ticket:", ""},
      {"{\"ticket\": repeated", "", "{\"ticket\":", ""},
      {"ticket= then backslashes", "ticket=", "\\", ""},
      {"ticket= then backslashes and &", "ticket=", "\\", "&"},
      {"%26ticket%3D then backslashes", "%26ticket%3D", "\\", ""},
      {"ticket= then percent signs", "ticket=", "%", ""},
      {"%26ticket%253D then %25", "%26ticket%253D", "%25", ""},
      {"\\u0026ticket= then backslashes", "{\"u\":\"\\u0026ticket=", "\\", ""},
      {"escaped members nested {\\\"ticket\\\":{", "{\"data\":\"", "{\\\"ticket\\\":{", ""},
      {"escaped members {\\\"ticket\\\":\\\"", "{\"data\":\"", "{\\\"ticket\\\":\\\"", ""},
      {"escaped members, 3 deep", "{\"data\":\"", "{\\\\\\\"ticket\\\\\\\":\\\\\\\"", ""},
      {"{\"ticket\": nested and closed", "", "{\"ticket\":", "}"},
      {"escaped members nested and closed", "{\"data\":\"", "{\\\"ticket\\\":", "}"},
      {"{'a':1,\"ticket\": nested and closed", "", "{'a':1,\"ticket\":", "}"},
      {"{'ticket': nested in a string", "{\"data\":\"", "{'ticket':", "}"},
      {"{'ticket':['x\\\\' in a string, closed", "{\"data\":\"", "{'ticket':['x\\\\\\\\' ", "]"},
      {"://h repeated", "", "://h", ""},
  };
  for (const Shape& shape : shapes) {
    for (const size_t size : {size_t{256} * 1024, size_t{1024} * 1024}) {
      if (size > largest) continue;
      const std::string text = Build(shape, size);
      const double seconds = TimeOnce(text);
      std::printf("%-36s %6zu KB %10.2f ms %9.1fx\n", shape.name, size / 1024, seconds * 1e3,
                  seconds / static_cast<double>(text.size()) / normal);
      std::fflush(stdout);
    }
  }
  CompareWithHeldSecrets(push);
  return 0;
}
