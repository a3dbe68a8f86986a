/*
 * Implements CEF's JSON parse and write entry points over the internal Item variant. Parsing runs
 * a recursive-descent Reader over the whole byte string; it produces nested Items, which MakeValue
 * wraps. Writing turns a CefValue into an Item with ReadItem and serialises it recursively.
 * Doubles are laid out the way a script engine prints numbers, and strings are escaped beyond the
 * JSON minimum ('<' and two separator characters). Each direction fails as a whole: parse gives
 * null, write gives an empty string.
 */
#include "include/cef_parser.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>

#include "src/values_internal.h"

namespace cef_internal {
namespace {

// Arrays and objects together may nest this deep, as the platform's parser
// allows.
constexpr int kMaxDepth = 200;

// A strict reader of RFC 8259 text over the whole input (a NUL byte is just
// another character). Optionally takes one trailing comma in a container.
class Reader {
 public:
  // Holds raw pointers into `text`'s buffer, so the string must outlive the Reader.
  Reader(const std::string& text, bool allow_trailing_commas)
      : p_(text.data()), end_(text.data() + text.size()), trailing_commas_(allow_trailing_commas) {}

  // A leading three-byte marker is skipped. After that, exactly one value with only whitespace
  // around it is accepted, so "1 2" fails because p_ stops short of end_.
  bool ReadDocument(Item* out) {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    SkipSpace();
    if (!ReadValue(out, 0)) return false;
    SkipSpace();
    return p_ == end_;
  }

 private:
  // Only these four bytes count as whitespace. Any other byte stops the skip and is then judged by
  // the grammar.
  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // Matches the bytes only, with no check of what follows. "trueX" passes here and fails at the
  // caller's next check.
  bool Literal(const char* word) {
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }

  // Dispatches on the first byte, and any other byte is tried as a number. `depth` counts open
  // containers: each container adds one before its own limit check, so 200 nested levels pass and
  // the 201st fails. Literals set *out before matching; on failure the caller discards it.
  bool ReadValue(Item* out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return ReadObject(out, depth + 1);
      case '[':
        return ReadArray(out, depth + 1);
      case '"': {
        std::string text;
        if (!ReadString(&text)) return false;
        *out = std::move(text);
        return true;
      }
      case 't':
        *out = true;
        return Literal("true");
      case 'f':
        *out = false;
        return Literal("false");
      case 'n':
        *out = Null{};
        return Literal("null");
      default:
        return ReadNumber(out);
    }
  }

  // Each item must be followed by ']' or ','. With trailing commas allowed, a ']' right after a
  // comma closes the array. Without that option, "[1,]" fails because ReadValue sees ']' and
  // ReadNumber rejects it. "[,]" fails either way, since a comma must follow an item.
  bool ReadArray(Item* out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    auto list = std::make_shared<ListData>();
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      *out = std::move(list);
      return true;
    }
    for (;;) {
      Item item;
      if (!ReadValue(&item, depth)) return false;
      list->items.push_back(std::move(item));
      SkipSpace();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        break;
      }
      if (*p_ != ',') return false;
      ++p_;
      SkipSpace();
      if (trailing_commas_ && p_ < end_ && *p_ == ']') {
        ++p_;
        break;
      }
    }
    *out = std::move(list);
    return true;
  }

  // Keys must be strings, followed by ':' and a value. Closing and trailing-comma rules match
  // ReadArray.
  bool ReadObject(Item* out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    auto dict = std::make_shared<DictData>();
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      *out = std::move(dict);
      return true;
    }
    for (;;) {
      std::string key;
      if (p_ == end_ || *p_ != '"' || !ReadString(&key)) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      SkipSpace();
      Item item;
      if (!ReadValue(&item, depth)) return false;
      dict->items.insert_or_assign(std::move(key), std::move(item));  // a later key wins
      SkipSpace();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        break;
      }
      if (*p_ != ',') return false;
      ++p_;
      SkipSpace();
      if (trailing_commas_ && p_ < end_ && *p_ == '}') {
        ++p_;
        break;
      }
    }
    *out = std::move(dict);
    return true;
  }

  // Takes exactly four hex digits, in either case. For example, "00e9" gives 0xE9. A bad digit
  // fails the whole parse, so the partly advanced p_ does not matter.
  bool ReadHex4(unsigned* unit) {
    if (end_ - p_ < 4) return false;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= c - '0';
      } else if (c >= 'a' && c <= 'f') {
        value |= c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        value |= c - 'A' + 10;
      } else {
        return false;
      }
    }
    *unit = value;
    return true;
  }

  // Encodes a code point as UTF-8 in one to four bytes, chosen by range; for example, 0xE9 becomes
  // 0xC3 0xA9. Callers pass at most 0x10FFFF, the largest value a surrogate pair can form.
  static void AppendUtf8(unsigned cp, std::string* out) {
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Escapes must form whole code points: a lone or mismatched surrogate
  // escape fails. Control characters must be escaped.
  bool ReadString(std::string* out) {
    // Skips the opening quote, which every caller has already checked.
    ++p_;
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_++);
      if (c == '"') return true;
      // Raw control bytes are refused. Bytes at or above 0x80 are copied without any UTF-8 check.
      if (c < 0x20) return false;
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        case '/': out->push_back('/'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          unsigned unit = 0;
          if (!ReadHex4(&unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!ReadHex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(unit, out);
          break;
        }
        default:
          return false;
      }
    }
    // The input ended before the closing quote.
    return false;
  }

  // The JSON number grammar is checked first and conversion comes after. p_ is left just past the
  // token.
  bool ReadNumber(Item* out) {
    const char* start = p_;
    const auto digit = [&] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    if (p_ < end_ && *p_ == '-') ++p_;
    if (!digit()) return false;
    // A leading zero takes only the zero, so "012" reads 0 and leaves "12" for the caller to
    // reject.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (digit()) ++p_;
    }
    bool whole = true;
    if (p_ < end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    // Text with no fraction or exponent that fits an int becomes an int. "2147483648" exceeds
    // INT_MAX and falls through to double, and "1.0" or "1e2" are always double.
    if (whole) {
      long long n = 0;
      const auto result = std::from_chars(start, p_, n);
      if (result.ec == std::errc() && result.ptr == p_ && n >= INT_MIN && n <= INT_MAX) {
        *out = static_cast<int>(n);
        return true;
      }
    }
    // strtod in the "C" locale: overflow gives infinity (refused), underflow 0.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    // The locale is made once and shared by every call, which keeps '.' as the decimal point
    // whatever the process locale is. The token is copied because the input is not NUL-terminated
    // at p_ and may contain NULs.
    const std::string token(start, p_);
    char* token_end = nullptr;
    const double d = strtod_l(token.c_str(), &token_end, c_locale);
    if (token_end != token.c_str() + token.size() || !std::isfinite(d)) return false;
    *out = d;
    return true;
  }

  // p_ is the read position and end_ is one past the last byte. Every read checks p_ < end_ first.
  const char* p_;
  const char* end_;
  const bool trailing_commas_;
};

// Shortest round-trip digits laid out as a script engine prints numbers.
std::string FormatNumber(double value) {
  // Both +0 and -0 end here, so -0.0 is written as "0" and then as "0.0" by Write.
  if (value == 0) return "0";
  char buf[64];
  // to_chars with no precision gives the shortest digits that read back to the same double.
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, result.ptr);  // [-]d[.ddd]e(+|-)xx
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const size_t e = sci.find('e');
  std::string digits = sci.substr(0, e);
  // Drops the decimal point: "1.2345" becomes "12345".
  if (digits.size() > 1) digits.erase(1, 1);
  // For 1234.5, the scientific form is "1.2345e+03", so digits is "12345", n is 4 and k is 5. k >
  // n rules out the first layout, so the second gives "1234.5".
  const int n = std::stoi(sci.substr(e + 1)) + 1;  // value = 0.digits * 10^n
  const int k = static_cast<int>(digits.size());
  // For 1e20, n is 21 and k is 1, giving twenty zeros after the 1. 1e21 has n = 22, so it takes
  // the exponent form "1e+21".
  if (k <= n && n <= 21) return sign + digits + std::string(n - k, '0');
  if (0 < n && n <= 21) return sign + digits.substr(0, n) + "." + digits.substr(n);
  // For 1e-6, n is -5, giving "0.000001". 1e-7 has n = -6 and becomes "1e-7".
  if (-6 < n && n <= 0) return sign + "0." + std::string(-n, '0') + digits;
  std::string out = sign + digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  return out + "e" + (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
}

// Wraps the text in quotes. '/' and bytes at or above 0x80 are copied as they are, apart from the
// two separators.
void AppendEscaped(const std::string& text, std::string& out) {
  out.push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '<': out += "\\u003C"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          // Line and paragraph separators end lines in script.
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// Fails on a non-finite double or on binary data at any depth, leaving `out` partly written.
// CefWriteJSON then discards it.
bool Write(const Item& item, std::string& out) {
  switch (TypeOf(item)) {
    case VTYPE_NULL:
      out += "null";
      return true;
    case VTYPE_BOOL:
      out += std::get<bool>(item) ? "true" : "false";
      return true;
    case VTYPE_INT:
      out += std::to_string(std::get<int>(item));
      return true;
    case VTYPE_DOUBLE: {
      const double d = std::get<double>(item);
      if (!std::isfinite(d)) return false;
      std::string text = FormatNumber(d);
      // 3.0 formats as "3" and becomes "3.0", so reading it back gives a double, not an int.
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      out += text;
      return true;
    }
    case VTYPE_STRING:
      AppendEscaped(std::get<std::string>(item), out);
      return true;
    case VTYPE_DICTIONARY: {
      out.push_back('{');
      bool first = true;
      // Keys are written in the DictData container's own iteration order.
      for (const auto& [key, child] : std::get<std::shared_ptr<DictData>>(item)->items) {
        if (!first) out.push_back(',');
        first = false;
        AppendEscaped(key, out);
        out.push_back(':');
        if (!Write(child, out)) return false;
      }
      out.push_back('}');
      return true;
    }
    case VTYPE_LIST: {
      out.push_back('[');
      bool first = true;
      for (const Item& child : std::get<std::shared_ptr<ListData>>(item)->items) {
        if (!first) out.push_back(',');
        first = false;
        if (!Write(child, out)) return false;
      }
      out.push_back(']');
      return true;
    }
    default:  // binary
      return false;
  }
}

}  // namespace
}  // namespace cef_internal

using namespace cef_internal;

// Converts the text to a std::string and reads it. Only the trailing-comma flag among the options
// is used, and any failure gives null.
CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options) {
  const std::string text = json_string.ToString();
  Item root;
  Reader reader(text, (options & JSON_PARSER_ALLOW_TRAILING_COMMAS) != 0);
  if (!reader.ReadDocument(&root)) return nullptr;
  return MakeValue(std::move(root));
}

// Writer options are not read. An empty string means either ReadItem or Write refused the value.
CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t /*options*/) {
  Item item;
  std::string out;
  if (!ReadItem(node, &item) || !Write(item, out)) return CefString();
  return CefString(out);
}
