// MaskSecrets on the texts the relay logs most: a push body of 50 messages
// and the service's answer with 50 robot answers. The baseline is one pass
// that copies the text and looks for "ticket" in it (the least a masker must
// do); prints both times per text and the ratio of ours to the baseline.
//
// Then the hostile shapes (names and separators repeated, long runs of
// backslashes or percent signs after a name, nested escaped members) at
// 256 KB and 1 MB, each with its time per byte as a ratio to the push
// body's and its working memory per byte of text. An argument gives the
// largest size in KB (1024 by default): the sizes above it are left out.
//
// Working memory is counted by this program's operator new and delete
// (malloc_usable_size of each block): the peak of the heap in use during
// one call, above what was in use before it, less the length of the result.
// The text itself is not counted; the result's spare capacity is.
//
// Times are the CPU time of the masking thread, so that other work on a
// busy machine does not count.
//
// "log_mask_bench explore [seconds [seed]]" runs the shape explorer instead
// (60 s by default; ZEL_BENCH_SECONDS sets it too): texts made of a random head, a
// unit repeated and a random end, all drawn from what the masker looks for,
// each masked at 8 KB and at 64 KB. A linear masker takes about the same time
// per byte at both sizes; a quadratic one eight times as much at 64 KB. A
// shape is named when its time per byte grows more than kGrowthLimit times
// (3x: well above what caches and timer noise give, about 1.5x at most, and
// well below the 8x of a quadratic cost), when it costs more than
// kRatioLimit times the push body per byte at 64 KB, or when its working
// memory at 64 KB is over kMemoryLimit bytes per byte of text. Exits 1 when
// any was named.
//
// "log_mask_bench hold [cpu seconds [memory MB]]" measures holding instead:
// one secret of 1 KB, 100 KB, 1 MB and 10 MB, and 10,000 and 100,000
// distinct tickets of 32 characters held one after another (letters and
// digits only: the most pieces for their size), with the longest single
// Hold of each (what is held already must not add to it). Each case runs in a process of its own (this
// program again, "hold-case NAME"), made to stop at the CPU seconds (120 by
// default) and memory (6144 MB of address space by default) given. Time is
// the CPU time of the holding thread over all its Holds. Peak memory is the
// process's resident high-water mark (VmHWM, reset through
// /proc/self/clear_refs once the secrets are made) less its resident size
// right before the first Hold: what holding added at its worst, secrets
// themselves not counted. Afterwards a piece of the first and of the last
// held secret must still be masked (every ticket, for the tickets).
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "base/HeldSecrets.h"
#include "base/LogMask.h"

// The heap in use, counted by the operators below (the bench runs on one
// thread).
size_t g_heap_in_use = 0;
size_t g_heap_peak = 0;

void* CountedNew(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  g_heap_in_use += malloc_usable_size(block);
  g_heap_peak = std::max(g_heap_peak, g_heap_in_use);
  return block;
}

void CountedDelete(void* block) noexcept {
  if (!block) return;
  g_heap_in_use -= malloc_usable_size(block);
  std::free(block);
}

void* operator new(size_t size) { return CountedNew(size); }
void* operator new[](size_t size) { return CountedNew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedNew(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { CountedDelete(block); }
void operator delete[](void* block) noexcept { CountedDelete(block); }
void operator delete(void* block, size_t) noexcept { CountedDelete(block); }
void operator delete[](void* block, size_t) noexcept { CountedDelete(block); }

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

// CPU seconds of this thread: the machine may be busy with other work,
// which the times below leave out.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Best of kRuns, in seconds, of kRounds calls.
double Time(const std::function<size_t()>& work) {
  double best = 1e9;
  size_t sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    const double start = CpuSeconds();
    for (int i = 0; i < kRounds; ++i) sink += work();
    best = std::min(best, CpuSeconds() - start);
  }
  if (sink == 0) std::puts("");
  return best;
}

// Seconds of one call on text: the best of three, each repeated until it
// took `least` seconds (a tenth by default).
double TimeOnce(const std::string& text, double least = 0.1) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    int calls = 0;
    size_t sink = 0;
    const double start = CpuSeconds();
    double took;
    do {
      sink += MaskSecrets(text).size();
      ++calls;
      took = CpuSeconds() - start;
    } while (took < least);
    if (sink == 0) std::puts("");
    best = std::min(best, took / calls);
    if (took > 10 * least) break;  // a slow shape: one run tells enough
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
  std::string end = {};  // once, at the very end
};

std::string Build(const Shape& shape, size_t size) {
  std::string text = shape.head;
  std::string tail;
  while (text.size() + tail.size() + shape.unit.size() + shape.tail.size() + shape.end.size() <= size) {
    text += shape.unit;
    tail += shape.tail;
  }
  return text + tail + shape.end;
}

// Seconds per byte of masking text, each run repeated until it took 2 ms.
double PerByte(const std::string& text) { return TimeOnce(text, 0.002) / static_cast<double>(text.size()); }

// Working memory of one call per byte of text: see the top of this file.
double MemoryPerByte(const std::string& text) {
  const size_t before = g_heap_in_use;
  g_heap_peak = before;
  const std::string masked = MaskSecrets(text);
  const size_t peak = g_heap_peak - before;
  return static_cast<double>(peak > masked.size() ? peak - masked.size() : 0) / static_cast<double>(text.size());
}

constexpr double kGrowthLimit = 3.0;
constexpr double kRatioLimit = 20.0;
constexpr double kMemoryLimit = 8.0;

// What the masker looks for, and what ends or escapes it.
const char* const kVocabulary[] = {
    "\"", "'", "\\", "\\\\", "{", "}", "[", "]", ":", "=", ",", " ", "\n", "\r\n", "ticket", "Ticket",
    "tick\\u0065t", "x", "ab", "%22", "%3D", "%3A", "%26", "%25", "%2525", "%5C", "%7B", "%5B", "%7D", "%5D",
    "%2C", "%2F", "%3F", "%23", "%20", "+", "\\u0022", "\\\\\\u0022", "\\u0027", "\\x27", "\\u0026",
    "\\u003d", "\\u003a", "u0022", "ZEL_TICKET_", "%2CZEL_TICKET_", "://", "@", "&", "#", "?", "/", "<", "\t",
    "\\\"", "\\\\\\\"", "%5C%22", "%5Cu0022", "s", "\\u0074\\u0069\\u0063\\u006b\\u0065\\u0074", "%3Fticket%3D",
    // Whole names with their separators, so that values (brackets above all) follow them often.
    "{ticket:", "ticket:[", "\"ticket\":", "'ticket':", "\\\"ticket\\\":",
};

std::string Draw(std::mt19937_64& random, size_t min_tokens, size_t max_tokens) {
  constexpr size_t kWords = sizeof kVocabulary / sizeof kVocabulary[0];
  std::string out;
  const size_t count = min_tokens + random() % (max_tokens - min_tokens + 1);
  for (size_t i = 0; i < count; ++i) out += kVocabulary[random() % kWords];
  return out;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// Random shapes for `seconds`; the number of shapes named.
int Explore(double seconds, double normal, unsigned long long seed) {
  std::mt19937_64 random(seed);
  std::printf("shape explorer: %.0f s, seed %llu, named when per byte grows > %.1fx from 8 KB to 64 KB, "
              "exceeds %.0fx the push body or takes more than %.0f bytes of memory per byte\n",
              seconds, seed, kGrowthLimit, kRatioLimit, kMemoryLimit);
  const auto start = std::chrono::steady_clock::now();
  int tried = 0, named = 0;
  double worst_growth = 0, worst_ratio = 0, worst_memory = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    Shape shape{"", Draw(random, 0, 3), Draw(random, 1, 4), "", Draw(random, 0, 3)};
    if (random() % 4 == 0) shape.tail = Draw(random, 1, 1);
    ++tried;
    double small = PerByte(Build(shape, 8 * 1024));
    double large = PerByte(Build(shape, 64 * 1024));
    for (int again = 0; again < 3 && (large / small > kGrowthLimit || large / normal > kRatioLimit); ++again) {
      // Measured again, so that a busy moment of the machine names nothing.
      small = std::min(small, PerByte(Build(shape, 8 * 1024)));
      large = std::min(large, PerByte(Build(shape, 64 * 1024)));
    }
    const double memory = MemoryPerByte(Build(shape, 64 * 1024));
    worst_growth = std::max(worst_growth, large / small);
    worst_ratio = std::max(worst_ratio, large / normal);
    worst_memory = std::max(worst_memory, memory);
    if (large / small > kGrowthLimit || large / normal > kRatioLimit || memory > kMemoryLimit) {
      ++named;
      std::printf("%s head [%s] unit [%s] tail [%s] end [%s]: %.1f ns/byte at 8 KB, %.1f at 64 KB (%.1fx, "
                  "%.1fx the push body), %.1f bytes of memory per byte\n",
                  memory > kMemoryLimit ? "MEMORY" : "GROWS", Printable(shape.head).c_str(),
                  Printable(shape.unit).c_str(), Printable(shape.tail).c_str(), Printable(shape.end).c_str(),
                  small * 1e9, large * 1e9, large / small, large / normal, memory);
      std::fflush(stdout);
    }
  }
  std::printf("shape explorer: %d shapes tried, %d named; worst growth %.2fx, worst 64 KB cost %.1fx the push body, "
              "worst memory %.2f bytes per byte\n",
              tried, named, worst_growth, worst_ratio, worst_memory);
  return named;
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
  // Both passes at their largest: the name rules' slots taken, their
  // result grown past its first guess by masks of empty user information,
  // and a third of the text a held run that the second pass masks.
  std::string text = "{ticket:[1]} " + std::string(70, '\\') + " ";
  while (text.size() < 700 * 1024) text += "://@";
  text += " ";
  while (text.size() < 1024 * 1024) text += "Xq7mP2kL9wR4zT6b";
  std::printf("both passes at their largest, 1 MB: %.2f B of memory per byte (limit %.0f)\n", MemoryPerByte(text),
              kMemoryLimit);
}

// Holding: see the head of the file.
struct HoldCase {
  const char* name;
  size_t secrets;
  size_t length;
};

const HoldCase kHoldCases[] = {
    {"1KB", 1, 1024},
    {"100KB", 1, 100 * 1024},
    {"1MB", 1, 1024 * 1024},
    {"10MB", 1, 10 * 1024 * 1024},
    {"10000x32", 10000, 32},
    {"100000x32", 100000, 32},
};

// A field of /proc/self/status in KB; -1 when missing.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  return -1;
}

int HoldOneCase(const char* name) {
  const HoldCase* found = nullptr;
  for (const HoldCase& c : kHoldCases)
    if (std::strcmp(c.name, name) == 0) found = &c;
  if (!found) return 2;
  static constexpr char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937_64 random(7);
  std::vector<std::string> secrets(found->secrets);
  for (std::string& secret : secrets) {
    secret.reserve(found->length);
    for (size_t i = 0; i < found->length; ++i) secret += kAlnum[random() % 62];
  }
  const long before = StatusKb("VmRSS");
  const bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
  const double start = CpuSeconds();
  double longest = 0;  // the longest single Hold: what is held already must not add to it
  for (const std::string& secret : secrets) {
    const double at = CpuSeconds();
    CHeldSecrets::Hold(secret);
    longest = std::max(longest, CpuSeconds() - at);
  }
  const double took = CpuSeconds() - start;
  const long peak = reset ? StatusKb("VmHWM") : -1;
  size_t lost = 0;
  if (found->secrets > 1) {
    for (const std::string& secret : secrets) lost += MaskHeldSecrets(secret) == "***" ? 0 : 1;
  } else {
    const std::string& secret = secrets.front();
    lost += MaskHeldSecrets("a " + secret.substr(0, 8) + " b") == "a *** b" ? 0 : 1;
    lost += MaskHeldSecrets("a " + secret.substr(secret.size() - 8) + " b") == "a *** b" ? 0 : 1;
  }
  std::printf("%-10s %8.3f s (longest Hold %8.3f ms) %10.1f MB peak over %.1f MB before%s\n", name, took, longest * 1e3,
              peak < 0 ? -1.0 : static_cast<double>(peak - before) / 1024, static_cast<double>(before) / 1024,
              lost ? ", SOME NOT MASKED" : "");
  std::fflush(stdout);
  return lost ? 1 : 0;
}

// Each case in a process of its own, within the limits given.
int HoldBench(double cpu_seconds, double memory_mb) {
  std::printf("holding: CPU time of all Holds; peak resident memory added by them (cap %.0f s CPU, %.0f MB)\n",
              cpu_seconds, memory_mb);
  std::fflush(stdout);
  int failed = 0;
  for (const HoldCase& c : kHoldCases) {
    const pid_t child = fork();
    if (child == 0) {
      const rlim_t cpu = static_cast<rlim_t>(cpu_seconds);
      const rlimit cpu_limit{cpu, cpu + 5};
      setrlimit(RLIMIT_CPU, &cpu_limit);
      const rlim_t bytes = static_cast<rlim_t>(memory_mb * 1024 * 1024);
      const rlimit memory_limit{bytes, bytes};
      setrlimit(RLIMIT_AS, &memory_limit);
      execl("/proc/self/exe", "log_mask_bench", "hold-case", c.name, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 2;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
    ++failed;
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
      std::printf("%-10s did not finish in %.0f s of CPU\n", c.name, cpu_seconds);
    else if (WIFSIGNALED(status))
      std::printf("%-10s did not finish: signal %d (out of the %.0f MB of memory?)\n", c.name, WTERMSIG(status),
                  memory_mb);
    else
      std::printf("%-10s failed: exit code %d\n", c.name, WEXITSTATUS(status));
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Holding allocates as the program does.
  if (argc > 2 && std::strcmp(argv[1], "hold-case") == 0) return HoldOneCase(argv[2]);
  if (argc > 1 && std::strcmp(argv[1], "hold") == 0)
    return HoldBench(argc > 2 ? std::strtod(argv[2], nullptr) : 120.0, argc > 3 ? std::strtod(argv[3], nullptr) : 6144.0);
  // Freed memory stays in the heap, as in a program that has run a while:
  // the times are the masking's, not those of the kernel's page faults on
  // memory handed back and taken again at every call.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const std::string push = PushBody();
  if (argc > 1 && std::strcmp(argv[1], "explore") == 0) {
    const char* env = std::getenv("ZEL_BENCH_SECONDS");
    const double seconds = argc > 2 ? std::strtod(argv[2], nullptr) : env ? std::strtod(env, nullptr) : 60.0;
    const unsigned long long seed =
        argc > 3 ? std::strtoull(argv[3], nullptr, 10)
                 : static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const double normal = TimeOnce(push) / static_cast<double>(push.size());
    std::printf("per byte, push body (%zu bytes): %.2f ns\n", push.size(), normal * 1e9);
    return Explore(seconds, normal, seed) == 0 ? 0 : 1;
  }
  Compare("push body", push);
  Compare("answer body", AnswerBody());

  const size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) * 1024 : 1024 * 1024;
  const double normal = TimeOnce(push) / static_cast<double>(push.size());
  std::printf("\nper byte, push body (%zu bytes): %.2f ns\n", push.size(), normal * 1e9);
  std::printf("%-36s %9s %12s %10s %12s\n", "shape", "size", "time", "per byte", "memory/byte");
  const Shape shapes[] = {
      {"ticket= repeated", "", "ticket=", ""},
      {"ticket: repeated", "", "ticket: ", ""},
      {"{ticket: repeated", "", "{ticket:", ""},
      {"{ticket: then [", "{ticket:", "[", ""},
      {"{ticket: then [, closed", "{ticket:", "[", "]"},
      {"{ticket: then [ and 70 backslashes", "{ticket:", "[" + std::string(70, '\\'), ""},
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
      // Inner members in a masked bracket value, none of whose brackets close.
      {"{\"ticket\":[\" then {\\\"ticket\\\":{", "{\"ticket\":[\"", "{\\\"ticket\\\":{", "", "\"],\"k\":1}"},
      {"ticket: \" then {\\\"ticket\\\":{", "ticket: \"", "{\\\"ticket\\\":{", "", "\" x\nnext"},
      {"the same in a JSON string", "{\"m\":\"ticket: \\\"", "{\\\\\\\"ticket\\\\\\\":{", "", "\\\" x\nnext\"}"},
      {"\\\\\"ticket\":{\" repeated", "", "\\\\\"ticket\":{\"", "", "]x"},
      // A value that runs through backslashes, then a name whose letters are escapes.
      {"ticket= then backslashes and escaped letters", "ticket=", "\\", "",
       "\\u0074\\u0069\\u0063\\u006b\\u0065\\u0074s=x&\nnext"},
  };
  for (const Shape& shape : shapes) {
    for (const size_t size : {size_t{256} * 1024, size_t{1024} * 1024}) {
      if (size > largest) continue;
      const std::string text = Build(shape, size);
      const double seconds = TimeOnce(text);
      std::printf("%-36s %6zu KB %10.2f ms %9.1fx %10.2f B\n", shape.name, size / 1024, seconds * 1e3,
                  seconds / static_cast<double>(text.size()) / normal, MemoryPerByte(text));
      std::fflush(stdout);
    }
  }
  CompareWithHeldSecrets(push);
  return 0;
}
