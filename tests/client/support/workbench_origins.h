// Frames that may or may not have the workbench's page functions, for the
// tests of both processes' halves: only a main frame at the scheme, host and
// port of the built-in service base is taken.
#pragma once

#include <string>
#include <vector>

#include "DeploymentSettings.h"
#include "services/ServiceUrls.h"

namespace client_test {

struct WorkbenchOriginCase {
  std::string name;
  std::string url;  // of the frame
  bool sub_frame;   // a sub-frame at `url` inside a main frame at the base
  bool taken;
};

inline std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Needs the built-in base address, "https://" SERVICE_HOST "/".
inline std::vector<WorkbenchOriginCase> WorkbenchOriginCases() {
  const std::string service = SERVICE_HOST;
  const size_t colon = service.find(':');
  const std::string host = service.substr(0, colon);
  const int port = colon == std::string::npos ? 443 : std::stoi(service.substr(colon + 1));
  const std::string other_port = std::to_string(port == 443 ? 8443 : port + 1);
  const std::string base = GetServiceBaseUrl();
  return {
      {"the https base", base + "passport/#/user/login?vvv=1", false, true},
      {"the base with its port written out", "https://" + host + ":" + std::to_string(port) + "/workbench/", false,
       true},
      {"the base in capitals", "HTTPS://" + Upper(service) + "/", false, true},
      {"the same host over http", "http://" + service + "/", false, false},
      {"the same host over http on the base's port", "http://" + host + ":" + std::to_string(port) + "/", false,
       false},
      {"the same host on another port", "https://" + host + ":" + other_port + "/", false, false},
      {"a look-alike host", "https://" + host + ".evil.test/", false, false},
      {"user information", "https://user@evil.test/", false, false},
      {"the base host as user information", "https://" + service + "@evil.test/", false, false},
      {"user information on the base host", "https://user@" + service + "/", false, false},
      {"the base in a parameter", "https://evil.test/?next=" + base, false, false},
      {"a sub-frame at the base", base + "frame.html", true, false},
  };
}

}  // namespace client_test
