#include "app/LogMask.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kMask[] = "***";

// Characters that end a query value or an account text.
bool EndsValue(char c) {
  return c == '&' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
         std::isspace(static_cast<unsigned char>(c));
}

bool EndsAuthority(char c) {
  return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
         std::isspace(static_cast<unsigned char>(c));
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// "scheme://user:pass@host" → "scheme://***@host"; the last "@" of the authority counts.
std::string MaskUserInfo(const std::string& in) {
  std::string out;
  size_t pos = 0;
  for (size_t sep; (sep = in.find("://", pos)) != std::string::npos;) {
    size_t start = sep + 3;
    size_t end = start;
    while (end < in.size() && !EndsAuthority(in[end])) ++end;
    size_t at = end > start ? in.rfind('@', end - 1) : std::string::npos;
    out.append(in, pos, start - pos);
    if (at != std::string::npos && at >= start) {
      out += kMask;
      out.append(in, at, end - at);
    } else {
      out.append(in, start, end - start);
    }
    pos = end;
  }
  out.append(in, pos, std::string::npos);
  return out;
}

// Masks the value after every marker for which starts(hit) holds.
template <class Starts>
std::string MaskValuesAfter(const std::string& in, const std::string& marker, Starts starts) {
  std::string out;
  size_t pos = 0;
  for (size_t hit = 0; (hit = in.find(marker, hit)) != std::string::npos;) {
    size_t value = hit + marker.size();
    if (!starts(hit)) {
      hit = value;
      continue;
    }
    size_t end = value;
    while (end < in.size() && !EndsValue(in[end])) ++end;
    out.append(in, pos, value - pos);
    out += kMask;
    pos = hit = end;
  }
  out.append(in, pos, std::string::npos);
  return out;
}

// "ticket": "value" (also with an escaped quote inside) or "ticket": 123.
std::string MaskJsonTicket(const std::string& in) {
  static constexpr char kKey[] = "\"ticket\"";
  const size_t len = sizeof(kKey) - 1;
  std::string out;
  size_t pos = 0;
  for (size_t hit = 0; (hit = in.find(kKey, hit)) != std::string::npos;) {
    size_t i = hit + len;
    while (i < in.size() && std::isspace(static_cast<unsigned char>(in[i]))) ++i;
    if (i >= in.size() || in[i] != ':') {
      hit = i;
      continue;
    }
    ++i;
    while (i < in.size() && std::isspace(static_cast<unsigned char>(in[i]))) ++i;
    size_t value = i;
    size_t end = i;
    if (i < in.size() && in[i] == '"') {
      value = ++end;
      while (end < in.size() && in[end] != '"') end += in[end] == '\\' ? 2 : 1;
      end = std::min(end, in.size());
    } else {
      while (end < in.size() && in[end] != ',' && in[end] != '}' && in[end] != ']' &&
             !std::isspace(static_cast<unsigned char>(in[end])))
        ++end;
    }
    out.append(in, pos, value - pos);
    out += kMask;
    pos = end;
    hit = end;
  }
  out.append(in, pos, std::string::npos);
  return out;
}

}  // namespace

std::string MaskSecrets(const std::string& text) {
  std::string masked = MaskUserInfo(text);
  // "ticket=" that starts a parameter, not the end of a longer name.
  masked = MaskValuesAfter(masked, "ticket=", [&](size_t hit) { return hit == 0 || !IsNameChar(masked[hit - 1]); });
  masked = MaskValuesAfter(masked, "ZEL_TICKET_", [](size_t) { return true; });
  return MaskJsonTicket(masked);
}
