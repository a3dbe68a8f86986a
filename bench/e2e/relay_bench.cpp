// 20,000 messages through the real Client: "WxGotMsg" page queries of 100
// entries in, pushes to the fake service on the loopback, and, with answers,
// a robot answer of about 220 bytes typed back for each. Each mode runs in a
// Client of its own after the road has logged it in; the run without answers
// is the baseline of the one with answers. The page's queries go out one
// after the other without waiting, as the page sends them. Prints messages
// per second end to end, when the queries were all answered, the pushes and
// the Client's resident memory (before the load and its peak); exit code 1
// when a message is lost or duplicated.
// Usage: relay_bench [messages] [entries per query]
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Road.h"

namespace {

using e2e::ClientRun;
using e2e::FakeService;
using e2e::Missing;
using e2e::Road;
using e2e::RobotAnswers;

// kB of a "VmRSS" or "VmHWM" line of the process's status.
long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return -1;
}

struct Figures {
  double seconds = 0;
  double intakeSeconds = 0;  // until the Client had answered every page query
  size_t messages = 0;
  size_t pushes = 0;
  long rssBeforeKb = 0;
  long peakKb = 0;
};

bool RunMode(const Json::Value& fixtures, RobotAnswers answers, int messages, int perQuery, Figures& figures) {
  FakeService service;
  ClientRun run(ZEL_CLIENT_PROGRAM, service.TestIni(), false);
  Road road(service, run, fixtures);
  try {
    for (const auto& hop : road.Hops()) hop.second();
    service.SetRobotAnswers(answers);
    figures.rssBeforeKb = StatusKb(road.ClientPid(), "VmRSS");
    const auto start = std::chrono::steady_clock::now();
    road.SendMessages(messages, perQuery);
    figures.intakeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    road.WaitPushed("every message delivered", 600000);
    if (answers != RobotAnswers::kNone) road.WaitTyped("every answer typed", 600000);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.peakKb = StatusKb(road.ClientPid(), "VmHWM");
    figures.messages = road.RelayMessages();
    figures.pushes = road.RelayPushes();
    for (const auto& hop : road.QuitHops()) hop.second();
  } catch (const Missing& miss) {
    std::cerr << "relay_bench: no " << miss.what << "\n";
    return false;
  }
  return true;
}

void Print(const char* name, const Figures& f) {
  std::cout << name << ": " << f.messages << " messages in " << f.seconds << " s = "
            << static_cast<long>(f.messages / f.seconds) << " messages/s (queries answered after " << f.intakeSeconds
            << " s), " << f.pushes << " pushes, resident "
            << f.rssBeforeKb / 1024 << " MiB before the load, peak " << f.peakKb / 1024 << " MiB" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int perQuery = argc > 2 ? std::atoi(argv[2]) : 100;
  std::ifstream file(ZEL_PAGE_QUERIES, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const std::optional<Json::Value> fixtures = e2e::Parse(text.str());
  if (!fixtures || messages <= 0 || perQuery <= 0) {
    std::cerr << "usage: relay_bench [messages] [entries per query]\n";
    return 2;
  }
  Figures without, with;
  if (!RunMode(*fixtures, RobotAnswers::kNone, messages, perQuery, without)) return 1;
  Print("without answers", without);
  if (!RunMode(*fixtures, RobotAnswers::kLong, messages, perQuery, with)) return 1;
  Print("with answers   ", with);
  std::cout << "with answers / without: " << with.seconds / without.seconds << " x the time" << std::endl;
  return 0;
}
