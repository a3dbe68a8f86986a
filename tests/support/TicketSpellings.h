// How texts write a ticket: escaped as a JSON string (to any depth) or as a
// script's single-quoted string, percent-encoded (to any depth), and names in
// other letter cases. Header-only, so that the fuzz targets use it without the
// test libraries.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

#include "services/HttpParameters.h"

namespace test_support {

// As the program's JSON writer escapes a string (without the quotes).
inline std::string JsonEscape(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == '<' || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// As an HTML-safe JSON writer escapes a string: also "'", "&", "=" and ">"
// as \u escapes.
inline std::string HtmlSafeJsonEscape(const std::string& text) {
  std::string out;
  for (char c : JsonEscape(text)) {
    switch (c) {
      case '\'': out += "\\u0027"; break;
      case '&': out += "\\u0026"; break;
      case '=': out += "\\u003D"; break;
      case '>': out += "\\u003E"; break;
      default: out += c;
    }
  }
  return out;
}

// As a JSON writer that writes quotes as \u0022 (HTML-safe) escapes a string.
inline std::string HexQuoteJsonEscape(const std::string& text) {
  std::string out;
  for (char c : JsonEscape(text)) {
    if (c == '"') {
      out += "u0022";  // after the backslash of \"
    } else {
      out += c;
    }
  }
  return out;
}

// Percent-encoded as an encoder that leaves letters, digits, "-_.~" and
// the characters of `safe` writes it: Python's quote leaves "/",
// encodeURIComponent "!*'()". quote_plus writes a space as "+"; some
// encoders write their escapes in lower case.
inline std::string PercentEncode(const std::string& text, const char* safe, bool plus_for_space = false,
                                 bool lower_hex = false) {
  const char* kHex = lower_hex ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || (c != 0 && std::strchr("-_.~", c)) || (c != 0 && std::strchr(safe, c))) {
      out += static_cast<char>(c);
    } else if (c == ' ' && plus_for_space) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Escaped `times` times: a JSON text put into a string, that string's JSON
// put into a string again, and so on.
inline std::string JsonEscape(const std::string& text, int times) {
  std::string out = text;
  for (int i = 0; i < times; ++i) out = JsonEscape(out);
  return out;
}

// Percent-encoded `times` times: a parameter's value put into an address
// that is itself the value of another address's parameter, and so on.
inline std::string UrlEncode(const std::string& text, int times) {
  std::string out = text;
  for (int i = 0; i < times; ++i) out = ::UrlEncode(out);
  return out;
}

// As a script's single-quoted string literal holds the text (without the quotes).
inline std::string ScriptEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// The name in one of four letter cases: as given, capitalised, upper case,
// alternating.
inline std::string NameInCase(const std::string& name, unsigned variant) {
  std::string out = name;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    bool upper = false;
    switch (variant % 4) {
      case 1: upper = i == 0; break;
      case 2: upper = true; break;
      case 3: upper = i % 2 == 1; break;
      default: break;
    }
    out[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
  }
  return out;
}

}  // namespace test_support
