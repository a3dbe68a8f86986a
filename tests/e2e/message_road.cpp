// The road of one WeChat message through the real Client: plays the
// workbench and web-WeChat pages over the CEF stand-in's driver channel
// against the fake service, and prints one masked line per hop. Each wait
// has a deadline and a miss names the hop. --until <hop> stops after that
// hop (the quit hops always run); --relay adds the relay under load;
// --relogin adds the same account's login in a new window while messages
// wait for their dialog id, then a third login while pushes are refused;
// --quit-drops leaves six messages waiting at the quit, which the program
// must record as dropped.
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "Road.h"

namespace {

using e2e::ClientRun;
using e2e::FakeService;
using e2e::Missing;
using e2e::Parse;
using e2e::Road;

int Usage() {
  std::cerr << "usage: message_road <Client program> <page query fixtures> [--until <hop>] [--records <file>] "
               "[--keep] [--list] [--relay] [--relogin] [--quit-drops]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string client = argv[1];
  std::string until, records;
  bool keep = false, list = false, relay = false, relogin = false, quit_drops = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--until" && i + 1 < argc) {
      until = argv[++i];
    } else if (arg == "--records" && i + 1 < argc) {
      records = argv[++i];
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--relay") {
      relay = true;
    } else if (arg == "--relogin") {
      relogin = true;
    } else if (arg == "--quit-drops") {
      quit_drops = true;
    } else {
      return Usage();
    }
  }
  std::ifstream fixture_file(argv[2], std::ios::binary);
  std::ostringstream fixture_text;
  fixture_text << fixture_file.rdbuf();
  const std::optional<Json::Value> fixtures = Parse(fixture_text.str());
  if (!fixture_file || !fixtures || !fixtures->isObject()) {
    std::cerr << "message_road: cannot read the fixtures " << argv[2] << "\n";
    return 2;
  }

  FakeService service(records);
  ClientRun run(client, service.TestIni(), keep);
  Road road(service, run, *fixtures);
  auto hops = road.Hops();
  if (relay) {
    for (auto& hop : road.RelayHops(600, 5000)) hops.push_back(std::move(hop));
  }
  if (relogin) {
    for (auto& hop : road.ReloginHops()) hops.push_back(std::move(hop));
  }
  if (quit_drops) {
    for (auto& hop : road.QuitDropHops()) hops.push_back(std::move(hop));
  }
  if (list) {
    for (const auto& hop : hops) std::cout << hop.first << "\n";
    return 0;
  }
  bool known = until.empty();
  for (const auto& hop : hops) known = known || hop.first == until;
  if (!known) {
    std::cerr << "message_road: no hop named \"" << until << "\"\n";
    return 2;
  }

  int number = 0;
  std::string missing;
  auto run_hop = [&](const std::pair<std::string, std::function<std::string()>>& hop) {
    try {
      const std::string detail = hop.second();
      std::cout << ++number << ". " << hop.first << ": " << MaskSecrets(detail) << std::endl;
      return true;
    } catch (const Missing& miss) {
      missing = hop.first + ": no " + miss.what;
    } catch (const std::exception& error) {
      missing = hop.first + ": " + error.what();
    }
    return false;
  };
  bool ok = true;
  for (const auto& hop : hops) {
    if (!(ok = run_hop(hop))) break;
    if (hop.first == until) break;
  }
  for (const auto& hop : road.QuitHops()) {
    if (!ok) break;
    ok = run_hop(hop);
  }
  if (!ok) {
    std::cout << "missing hop " << MaskSecrets(missing) << std::endl;
    if (keep) std::cout << "run kept in " << run.root() << std::endl;
    return 1;
  }
  if (keep) std::cout << "run kept in " << run.root() << std::endl;
  return 0;
}
