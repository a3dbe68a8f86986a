/*
 * Builds URL query strings, in which values are percent-encoded and parameters with empty values
 * are left out.
 */
#include "services/HttpParameters.h"

std::string UrlEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      // A space becomes '+' and any other byte becomes %XX in upper-case hex, e.g. "a b&" gives
      // "a+b%26".
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

void IHttpParameters::AddParameter(const char* name, const char* value) {
  // A null name or value is stored as empty, so a parameter with a null value drops out of the
  // query.
  m_parameters.emplace_back(name ? name : "", value ? value : "");
}

namespace ks_utility {

std::string CSignaturedParamter::GetQueryString() const {
  std::string query;
  for (const auto& [name, value] : m_parameters) {
    if (value.empty()) continue;
    if (!query.empty()) query += '&';
    query += name;
    query += '=';
    query += UrlEncode(value);
  }
  return query;
}

}  // namespace ks_utility
