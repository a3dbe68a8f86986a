#include "browser/frame_address.h"

#include <cctype>

namespace {

struct WebOrigin {
  std::string scheme;
  std::string host;
  long port = 0;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Scheme, host and port of an absolute http(s) address; false for anything
// else, and for an address whose authority carries user information, which
// could make a look-alike address read as ours.
bool ParseWebOrigin(const std::string& url, WebOrigin* origin) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || url.compare(colon, 3, "://") != 0) return false;
  origin->scheme = Lower(url.substr(0, colon));
  long default_port = 0;
  if (origin->scheme == "http")
    default_port = 80;
  else if (origin->scheme == "https")
    default_port = 443;
  else
    return false;

  const size_t start = colon + 3;
  // A backslash ends the authority too, as browsers read web addresses.
  const size_t end = url.find_first_of("/?#\\", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.find('@') != std::string::npos) return false;

  size_t port_at = std::string::npos;
  if (!authority.empty() && authority[0] == '[') {
    const size_t bracket = authority.find(']');
    if (bracket == std::string::npos) return false;
    if (bracket + 1 < authority.size()) {
      if (authority[bracket + 1] != ':') return false;
      port_at = bracket + 1;
    }
  } else {
    port_at = authority.find(':');
  }
  origin->host = Lower(authority.substr(0, port_at));
  if (origin->host.empty()) return false;

  origin->port = default_port;
  if (port_at == std::string::npos) return true;
  const std::string port = authority.substr(port_at + 1);
  if (port.empty()) return true;  // "host:" names the default port
  if (port.size() > 5) return false;
  long value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  origin->port = value;
  return true;
}

}  // namespace

bool IsSameWebOrigin(const std::string& url, const std::string& origin) {
  WebOrigin page, trusted;
  return ParseWebOrigin(url, &page) && ParseWebOrigin(origin, &trusted) && page.scheme == trusted.scheme &&
         page.host == trusted.host && page.port == trusted.port;
}

bool IsMainFrameAt(CefRefPtr<CefFrame> frame, const std::string& origin) {
  return frame && frame->IsMain() && IsSameWebOrigin(frame->GetURL().ToString(), origin);
}
