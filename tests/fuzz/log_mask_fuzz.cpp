// The log masking: a ticket put into a request body, an address or an account
// text never survives MaskSecrets, whatever the ticket and the text around it.
//
// Input: one byte choosing the message, then the ticket, a 0 byte and the
// text around it (split in two at the next 0 byte).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SecretPieces.h"
#include "app/LogMask.h"
#include "services/HttpParameters.h"

namespace {

// As the program's JSON writer escapes a string (without the quotes).
std::string JsonEscape(const std::string& text) {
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

// Masks prefix + secret + suffix and stops the run when a piece of the
// secret's raw or written form survives.
void Check(const std::string& prefix, const std::string& written, const std::string& suffix,
           const std::string& ticket) {
  const std::string masked = MaskSecrets(prefix + written + suffix);
  const std::string around = prefix + suffix;
  for (const std::string* secret : {&ticket, &written}) {
    const std::string piece = test_support::SurvivingPiece(masked, *secret, around);
    if (!piece.empty()) {
      std::fprintf(stderr, "ticket piece \"%s\" survived in: %s\n", piece.c_str(), masked.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  MaskSecrets(input);  // any text: no crash, no hang

  const size_t cut = input.find('\0');
  const std::string ticket = input.substr(0, cut);
  const std::string rest = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  const size_t split = rest.find('\0');
  const std::string a = rest.substr(0, split);
  const std::string b = split == std::string::npos ? std::string() : rest.substr(split + 1);
  // "ZEL_UID_%d,ZEL_UNITID_%d,ZEL_TICKET_%s" without the ticket.
  const std::string account = "ZEL_UID_" + std::to_string(a.size()) + ",ZEL_UNITID_9,ZEL_TICKET_";

  switch (data[0] % 4) {
    case 0:  // a request or answer body
      Check("{\"note\":\"" + JsonEscape(a) + "\",\"ticket\":\"", JsonEscape(ticket),
            "\",\"uid\":7,\"text\":\"" + JsonEscape(b) + "\"}", ticket);
      break;
    case 1:  // an address; the text around it as it comes
      Check("http://h/v1/x?note=" + a + "&ticket=", UrlEncode(ticket), "&uid=7&text=" + b, ticket);
      break;
    case 2:  // the account text
      Check(account, ticket, std::string(), ticket);
      break;
    default:  // the account in the log-upload check address
      Check("http://h/trigger?account=" + UrlEncode(account), UrlEncode(ticket), "&x=" + b, ticket);
      break;
  }
  return 0;
}
