// The log masking: a ticket put into a request body, an address, an account
// text, script object text (also in a JSON string whose writer escapes
// "'"), JSON escaped inside strings, free text, an
// address in a JSON string whose "&" or "?" is escaped, an address inside
// a percent-encoded parameter, an address whose "=" and "&" are escaped, JSON
// percent-encoded into a form value (its colon also with spaces or raw), a
// body after an encoded account in an escaped string, an address or JSON
// encoded by an encoder that leaves "/" (Python's quote, encodeURI), encoded
// JSON whose ticket is in an array or object, encoded JSON holding escaped or
// HTML-safe JSON, or an HTML-safe writer's string holding escaped JSON never
// survives MaskSecrets, whatever the ticket and the text around it.
//
// Input: one byte choosing the message and its variant, then the ticket, a 0
// byte and the text around it (split in two at the next 0 byte).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SecretPieces.h"
#include "TicketSpellings.h"
#include "base/LogMask.h"
#include "services/HttpParameters.h"

namespace {

using test_support::JsonEscape;
using test_support::NameInCase;
using test_support::ScriptEscape;

bool HoldsTicketName(const std::string& text) {
  for (size_t i = 0; i + 6 <= text.size(); ++i)
    if (NameInCase(text.substr(i, 6), 0) == "ticket") return true;
  return false;
}

// Masks prefix + secret + suffix and stops the run when a piece of the
// secret's raw or written form survives, or, when kept is given and the
// text around names no other ticket, when the mask is not followed by kept
// (the start of the suffix, where the value ends).
void Check(const std::string& prefix, const std::string& written, const std::string& suffix,
           const std::string& ticket, const std::string& kept = std::string()) {
  const std::string masked = MaskSecrets(prefix + written + suffix);
  const std::string around = prefix + suffix;
  for (const std::string* secret : {&ticket, &written}) {
    const std::string piece = test_support::SurvivingPiece(masked, *secret, around);
    if (!piece.empty()) {
      std::fprintf(stderr, "ticket piece \"%s\" survived in: %s\n", piece.c_str(), masked.c_str());
      std::abort();
    }
  }
  if (!kept.empty() && !HoldsTicketName(around) && masked.find("***" + kept) == std::string::npos) {
    std::fprintf(stderr, "the text after the ticket, \"%s\", was not kept in: %s\n", kept.c_str(), masked.c_str());
    std::abort();
  }
}

// Free text before a name: no quotes or backslashes (which would open a
// string around the name) and no line end. The name follows a word, not "{"
// or ",", so that it is no member of script object text.
std::string Plain(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"' && c != '\'' && c != '\\' && c != '\n' && c != '\r') out += c;
  return out;
}

// Script object text before the ticket: a double quote in a single-quoted
// string there would read as the start of a JSON string.
std::string NoDoubleQuote(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

// A ticket written raw in free text ends with its line and starts after the
// blanks that follow the name.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\n' && c != '\r' && !(out.empty() && (c == ' ' || c == '\t'))) out += c;
  return out;
}

// Without the characters that encodeURI leaves and that end a query's
// parameter: the encoded JSON would not stand in a query at all.
std::string NoQueryEnd(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '&' && c != '#') out += c;
  return out;
}

constexpr unsigned kForms = 21;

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

  // The form, and a variant of it: the name's letter case, the depth of escaping.
  const unsigned variant = data[0] / kForms;
  const std::string name = NameInCase("ticket", variant);
  switch (data[0] % kForms) {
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
    case 3:  // the account in the log-upload check address
      Check("http://h/trigger?account=" + UrlEncode(account), UrlEncode(ticket), "&x=" + b, ticket);
      break;
    case 4:  // a body whose member name is in another letter case
      Check("{\"note\":\"" + JsonEscape(a) + "\",\"" + name + "\":\"", JsonEscape(ticket),
            "\",\"text\":\"" + JsonEscape(b) + "\"}", ticket);
      break;
    case 5:  // an address whose parameter name is in another letter case
      Check("http://h/v1/x?note=" + a + "&" + name + "=", UrlEncode(ticket), "&text=" + b, ticket);
      break;
    case 6:  // script object text, single-quoted name and values, as it is or in a JSON string whose writer escapes "'"
      if ((variant / 4) % 2 == 0) {
        Check("{note: '" + ScriptEscape(NoDoubleQuote(a)) + "', '" + name + "': '", ScriptEscape(ticket),
              "', text: '" + ScriptEscape(b) + "'}", ticket);
      } else {
        using test_support::HtmlSafeJsonEscape;
        const std::string after = HtmlSafeJsonEscape("', text: '" + ScriptEscape(b) + "'}") + "\",\"k\":1}";
        Check("{\"log\":\"" + HtmlSafeJsonEscape("{note: '" + ScriptEscape(NoDoubleQuote(a)) + "', '" + name + "': '"),
              HtmlSafeJsonEscape(ScriptEscape(ticket)), after, ticket, HtmlSafeJsonEscape("', text: '"));
      }
      break;
    case 7:  // script object text, bare name
      Check("{note: '" + ScriptEscape(NoDoubleQuote(a)) + "', " + name + ": '", ScriptEscape(ticket),
            "', text: '" + ScriptEscape(b) + "'}", ticket);
      break;
    case 8: {  // a body escaped one to three times inside a string
      const int depth = 1 + static_cast<int>(variant % 3);
      Check("{\"data\":\"" + JsonEscape("{\"note\":\"" + JsonEscape(a) + "\",\"" + name + "\":\"", depth),
            JsonEscape(JsonEscape(ticket), depth),
            JsonEscape("\",\"text\":\"" + JsonEscape(b) + "\"}", depth) + "\"}", ticket);
      break;
    }
    case 9: {  // an escaped body standing in free text
      const int depth = 1 + static_cast<int>(variant % 3);
      Check(Plain(a) + " " + JsonEscape("{\"" + name + "\":\"", depth), JsonEscape(JsonEscape(ticket), depth),
            JsonEscape("\",\"text\":\"" + JsonEscape(b) + "\"}", depth), ticket);
      break;
    }
    case 10:  // "name: value" in free text
      Check(Plain(a) + " console: " + name + ": ", OneLine(ticket), "\n" + b, OneLine(ticket));
      break;
    case 11:  // "name = value" in free text
      Check(Plain(a) + " console: " + name + " = ", OneLine(ticket), "\r\n" + b, OneLine(ticket));
      break;
    case 12: {  // an address in a body, written by a JSON writer that escapes "&" or "?"
      static const char* const kEscapes[] = {"?uid=7\\u0026", "\\u003f", "\\u003F"};
      Check("{\"note\":\"" + JsonEscape(a) + "\",\"url\":\"https://h/x" + kEscapes[(variant / 4) % 3] + name + "=",
            UrlEncode(ticket), "\\u0026uid=7\\u0023top\",\"text\":\"" + JsonEscape(b) + "\"}", ticket,
            "\\u0026uid=7\\u0023top\"");
      break;
    }
    case 13: {  // an address in a parameter of another, encoded one to three times
      const int depth = 1 + static_cast<int>(variant % 3);
      const std::string query =
          std::string((variant / 3) % 2 ? "https://h/x?" : "https://h/x?note=" + UrlEncode(a) + "&") +
          NameInCase("ticket", variant / 6) + "=";
      const std::string after = test_support::UrlEncode("&uid=7#top", depth) + "&x=";
      Check("http://h/login?next=" + test_support::UrlEncode(query, depth),
            test_support::UrlEncode(UrlEncode(ticket), depth), after + b, ticket, after);
      break;
    }
    case 14: {  // an address in a body, written by a writer or script that escapes "=" and "&"
      static const char* const kEquals[] = {"\\u003d", "\\u003D", "\\x3d"};
      static const char* const kAnds[] = {"\\u0026", "\\x26"};
      const std::string equals = kEquals[variant % 3], amp = kAnds[(variant / 3) % 2];
      const std::string after = amp + "uid" + equals + "7\"";
      Check("{\"note\":\"" + JsonEscape(a) + "\",\"url\":\"https://h/x?k" + equals + "1" + amp + name + equals,
            UrlEncode(ticket), after + ",\"text\":\"" + JsonEscape(b) + "\"}", ticket, after);
      break;
    }
    case 15: {  // a body percent-encoded into a form value, once or twice; its colon encoded, with spaces, or raw
      const int depth = 1 + static_cast<int>(variant % 2);
      const std::string colon = test_support::UrlEncode(":", depth);
      const std::string colons[] = {colon, "+" + colon + "+", depth == 1 ? ":" : colon};
      const std::string after = test_support::UrlEncode("\",\"uid\":7}", depth);
      Check("data=" + test_support::UrlEncode("{\"note\":\"" + JsonEscape(a) + "\",\"" + name + "\"", depth) +
                colons[(variant / 2) % 3] + test_support::UrlEncode("\"", depth),
            test_support::UrlEncode(JsonEscape(ticket), depth), after + "&text=" + b, ticket, after);
      break;
    }
    case 17: {  // an address in a parameter of another, encoded once or twice by Python's quote (which leaves "/")
      using test_support::PercentEncode;
      const auto quote = [](const std::string& text, int times) {
        std::string out = text;
        for (int i = 0; i < times; ++i) out = PercentEncode(out, "/");
        return out;
      };
      const int depth = 1 + static_cast<int>(variant % 2);
      const std::string after = quote("&uid=7#top", depth) + "&x=";
      Check("https://h/r?next=" + quote("/x/y?note=" + quote(a, 1) + "&" + name + "=", depth),
            quote(quote(ticket, 1), depth), after + b, ticket, after);
      break;
    }
    case 18: {  // a body encoded by quote, encodeURIComponent or encodeURI; the ticket a string, in an array or object
      using test_support::PercentEncode;
      static const char* const kSafe[] = {"/", "!*'()", "!*'();,/?:@&=+$#"};
      const char* safe = kSafe[variant % 3];
      const bool uri = variant % 3 == 2;
      const std::string t = uri ? NoQueryEnd(ticket) : ticket;
      static const char* const kOpen[] = {"\"", "[\"v1\",\"", "{\"a\":[1,{\"b\":\""};
      static const char* const kClose[] = {"\"", "\"]", "\"}]}"};
      const unsigned kind = (variant / 3) % 3;
      const std::string after = PercentEncode(std::string(kClose[kind]) + ",\"uid\":7}", safe);
      Check("data=" + PercentEncode("{\"note\":\"" + JsonEscape(uri ? NoQueryEnd(a) : a) + "\",\"" + name + "\":" +
                                        kOpen[kind], safe),
            PercentEncode(JsonEscape(t), safe), after + "&text=" + b, t, kind == 0 ? after : std::string());
      break;
    }
    case 19: {  // encoded JSON holding JSON escaped once or twice, or HTML-safe
      using test_support::HexQuoteJsonEscape;
      using test_support::PercentEncode;
      const unsigned kind = variant % 3;
      const auto escape = [kind](const std::string& text) {
        return kind == 2 ? HexQuoteJsonEscape(text) : JsonEscape(text, static_cast<int>(kind) + 1);
      };
      const std::string inner_before = "{\"note\":\"" + JsonEscape(a) + "\",\"" + name + "\":\"";
      const std::string after = PercentEncode(escape("\",\"uid\":7}") + "\"}", "!*'()");
      Check("data=" + PercentEncode("{\"d\":\"" + escape(inner_before), "!*'()"),
            PercentEncode(escape(JsonEscape(ticket)), "!*'()"), after + "&text=" + b, ticket, after);
      break;
    }
    case 20: {  // an HTML-safe writer's string holding escaped JSON, as it is or escaped once more
      using test_support::HexQuoteJsonEscape;
      const bool deeper = variant % 2 == 1;
      const auto wrap = [deeper](const std::string& text) { return deeper ? JsonEscape(text) : text; };
      const std::string before =
          "{\"log\":\"" + HexQuoteJsonEscape(JsonEscape("{\"note\":\"" + JsonEscape(a) + "\",\"" + name + "\":\""));
      const std::string after =
          HexQuoteJsonEscape(JsonEscape("\",\"uid\":7}")) + "\",\"text\":\"" + JsonEscape(b) + "\"}";
      Check(deeper ? "{\"m\":\"" + wrap(before) : before, wrap(HexQuoteJsonEscape(JsonEscape(JsonEscape(ticket)))),
            deeper ? wrap(after) + "\"}" : after, ticket);
      break;
    }
    default: {  // a body escaped one to three times whose earlier member ends with an encoded account
      const int depth = 1 + static_cast<int>(variant % 3);
      Check("{\"data\":\"" +
                JsonEscape("{\"note\":\"/trigger?account=" + UrlEncode(account + a) + "\",\"" + name + "\":\"", depth),
            JsonEscape(JsonEscape(ticket), depth), JsonEscape("\",\"text\":\"" + JsonEscape(b) + "\"}", depth) + "\"}",
            ticket);
      break;
    }
  }
  return 0;
}
