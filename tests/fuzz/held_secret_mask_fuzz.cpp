// The held secrets' mask: a random secret (letters and digits with some of
// "/+=-_.", as base64, hex and uuid tickets have), held, written in a random
// spelling (address query, form, JSON, pretty JSON, script object, header,
// free text, cookie, XML attribute) among random text and wrapped up to three
// times (JSON string, HTML-safe JSON string, percent-encoding with the safe
// sets of common encoders): no run of 8 of the secret's letters and digits
// survives MaskSecrets, and the mask alone does exactly what a plain search
// for every such run would do.
//
// Input: the secret's length, its kind and characters, the spelling, the
// wraps, a second secret held beside it, a piece of the secret written
// before it, and the text around (split in two).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SecretPieces.h"
#include "TicketSpellings.h"
#include "base/HeldSecrets.h"
#include "base/LogMask.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::string Rest() {
    const std::string rest(reinterpret_cast<const char*>(m_data) + m_at, m_size - m_at);
    m_at = m_size;
    return rest;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

constexpr char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr char kMarks[] = "/+=-_.";

// Mostly letters and digits, so that runs of 8 are common; from 2, 3, 16
// (hex) or 62 of them, so that pieces overlap themselves and each other.
std::string Secret(Input& in, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  const uint8_t kind = in.Byte() % 4;
  std::string secret;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = in.Byte();
    if (b >= 216) {
      secret += kMarks[b % 6];
    } else {
      switch (kind) {
        case 0: secret += "aB"[b % 2]; break;
        case 1: secret += "x7Y"[b % 3]; break;
        case 2: secret += kHex[b % 16]; break;
        default: secret += kAlnum[b % 62];
      }
    }
  }
  return secret;
}

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The safe sets of common encoders.
std::string Encode(const std::string& text, unsigned kind) {
  switch (kind % 5) {
    case 0: return test_support::PercentEncode(text, "-_.!~*'()", false, false);               // encodeURIComponent
    case 1: return test_support::PercentEncode(text, "-_.!~*'();,/?:@&=+$#", false, false);    // encodeURI
    case 2: return test_support::PercentEncode(text, "_.-~/", false, false);                   // Python's quote
    case 3: return test_support::PercentEncode(text, "_.-~", true, false);                     // Python's quote_plus
    default: return test_support::PercentEncode(text, "-_.!~*'()", false, true);               // lower-case escapes
  }
}

// An HTML-safe JSON writer: quotes and markup as \u escapes, "/" as "\/".
std::string HtmlSafeJson(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '/') {
      out += "\\/";
    } else if (c < 0x20 || c == 0x7F || std::string("\"'<>&=").find(static_cast<char>(c)) != std::string::npos) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Spelled(const std::string& secret, unsigned kind, const std::string& name) {
  using test_support::JsonEscape;
  switch (kind % 9) {
    case 0: return "https://h.example/v1/x?uid=7&" + name + "=" + Encode(secret, kind / 9) + "&k=1";
    case 1: return "uid=7&" + name + "=" + Encode(secret, 3) + "&k=1";
    case 2: return "{\"uid\":7,\"" + name + "\":\"" + JsonEscape(secret) + "\",\"k\":1}";
    case 3: return "{\n  \"uid\": 7,\n  \"" + name + "\": \"" + JsonEscape(secret) + "\"\n}";
    case 4: return "{uid: 7, " + name + ": '" + test_support::ScriptEscape(secret) + "', k: 1}";
    case 5: return "Authorization: Bearer " + secret + "\r\nHost: h.example";
    case 6: return "the " + name + " is " + secret + ", keep it";
    case 7: return "Cookie: lang=zh; " + name + "=" + secret + "; theme=dark";
    default: return "<login uid=\"7\" " + name + "=\"" + Xml(secret) + "\"/>";
  }
}

std::string Wrapped(const std::string& text, unsigned kind) {
  switch (kind % 3) {
    case 0: return "{\"data\":\"" + test_support::JsonEscape(text) + "\",\"k\":1}";
    case 1: return "{\"data\":\"" + HtmlSafeJson(text) + "\"}";
    default: return "https://h.example/r?next=" + Encode(text, kind / 3) + "&v=2";
  }
}

// The mask as a plain search would do it: every run of letters and digits
// of the text that holds a piece becomes "***".
std::string Reference(const std::string& text, const std::vector<std::string>& secrets) {
  std::vector<bool> masked(text.size(), false);
  for (const std::string& secret : secrets) {
    size_t run = 0;
    for (size_t i = 0; i < secret.size(); ++i) {
      run = IsAlnum(secret[i]) ? run + 1 : 0;
      if (run < 8) continue;
      const std::string piece = secret.substr(i - 7, 8);
      for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        for (size_t k = at; k < at + 8; ++k) masked[k] = true;
    }
  }
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (!IsAlnum(text[i])) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    bool any = false;
    for (; end < text.size() && IsAlnum(text[end]); ++end) any = any || masked[end];
    out += any ? std::string("***") : text.substr(i, end - i);
    i = end;
  }
  return out;
}

void Fail(const char* what, const std::string& secret, const std::string& text, const std::string& masked) {
  std::fprintf(stderr, "%s\nsecret: %s\ntext: %s\nmasked: %s\n", what, secret.c_str(), text.c_str(), masked.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const std::string secret = Secret(in, 8 + in.Byte() % 57);
  const unsigned spelling = in.Byte();
  const unsigned wraps = in.Byte();
  const std::string other = Secret(in, in.Byte() % 24);
  static const char* const kNames[] = {"token", "sid", "auth", "ticket", "code", "data"};
  const std::string name = kNames[in.Byte() % 6];
  // A piece of the secret written right before it, as a writer that repeats
  // part of a value would.
  const size_t from = in.Byte() % secret.size();
  const std::string written = secret.substr(from, in.Byte() % 12) + secret;
  // Enough to cut a text into parts walked side by side; little enough
  // that three encodings stay quick.
  const std::string around = in.Rest().substr(0, 1024);
  const size_t half = around.size() / 2;

  std::string text = around.substr(0, half) + Spelled(written, spelling, name) + around.substr(half);
  for (unsigned i = 0; i < (wraps & 3); ++i) text = Wrapped(text, wraps >> (2 + 2 * i));

  CHeldSecrets::ForgetAllForTesting();
  CHeldSecrets::Hold(secret);
  CHeldSecrets::Hold(other);
  const std::string masked = MaskSecrets(text);
  for (const std::string* held : {&secret, &other})
    if (!test_support::SurvivingAlnumRun(masked, *held).empty()) Fail("a run of 8 survived", *held, text, masked);
  if (CHeldSecrets::Mask(text) != Reference(text, {secret, other}))
    Fail("the mask differs from a plain search", secret, text, CHeldSecrets::Mask(text));
  return 0;
}
