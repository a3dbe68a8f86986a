#include "include/cef_parser.h"

#include <json/json.h>

#include <charconv>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "src/values_internal.h"

namespace cef_internal {
namespace {

// Nesting deeper than this fails, as the platform's parser limits it.
constexpr int kMaxDepth = 200;

std::unique_ptr<Json::CharReader> NewReader(bool allow_trailing_commas) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = false;
  builder["allowTrailingCommas"] = allow_trailing_commas;
  builder["rejectDupKeys"] = false;
  builder["skipBom"] = true;
  builder["stackLimit"] = kMaxDepth;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

// jsoncpp takes "01", "1.", "+1" and a lone "-" as numbers; JSON does not.
bool IsJsonNumber(const char* p, const char* end) {
  const auto digit = [&](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
  if (p < end && *p == '-') ++p;
  if (!digit(p)) return false;
  if (*p == '0') {
    ++p;
  } else {
    while (digit(p)) ++p;
  }
  if (p < end && *p == '.') {
    if (!digit(++p)) return false;
    while (digit(p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (!digit(p)) return false;
    while (digit(p)) ++p;
  }
  return p == end;
}

// Checks every number token outside strings.
bool NumbersAreJson(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == '"') {
      for (++p; p < end && *p != '"'; ++p)
        if (*p == '\\') ++p;
      ++p;
    } else if (*p == '-' || *p == '+' || (*p >= '0' && *p <= '9')) {
      const char* start = p;
      while (p < end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.' ||
                         *p == 'e' || *p == 'E'))
        ++p;
      if (!IsJsonNumber(start, p)) return false;
    } else {
      ++p;
    }
  }
  return true;
}

Item ToItem(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return Null{};
    case Json::booleanValue:
      return value.asBool();
    case Json::intValue: {
      const Json::LargestInt n = value.asLargestInt();
      if (n >= INT_MIN && n <= INT_MAX) return static_cast<int>(n);
      return static_cast<double>(n);
    }
    case Json::uintValue: {
      const Json::LargestUInt n = value.asLargestUInt();
      if (n <= INT_MAX) return static_cast<int>(n);
      return static_cast<double>(n);
    }
    case Json::realValue:
      return value.asDouble();
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      return std::string(begin, end);
    }
    case Json::arrayValue: {
      auto list = std::make_shared<ListData>();
      list->items.reserve(value.size());
      for (const Json::Value& child : value) list->items.push_back(ToItem(child));
      return list;
    }
    case Json::objectValue: {
      auto dict = std::make_shared<DictData>();
      for (auto it = value.begin(); it != value.end(); ++it) dict->items.emplace(it.name(), ToItem(*it));
      return dict;
    }
  }
  return Null{};
}

// Shortest round-trip digits laid out as a script engine prints numbers.
std::string FormatNumber(double value) {
  if (value == 0) return "0";
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, result.ptr);  // [-]d[.ddd]e(+|-)xx
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const size_t e = sci.find('e');
  std::string digits = sci.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);
  const int n = std::stoi(sci.substr(e + 1)) + 1;  // value = 0.digits * 10^n
  const int k = static_cast<int>(digits.size());
  if (k <= n && n <= 21) return sign + digits + std::string(n - k, '0');
  if (0 < n && n <= 21) return sign + digits.substr(0, n) + "." + digits.substr(n);
  if (-6 < n && n <= 0) return sign + "0." + std::string(-n, '0') + digits;
  std::string out = sign + digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  return out + "e" + (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
}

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

CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options) {
  thread_local std::unique_ptr<Json::CharReader> strict = NewReader(false);
  thread_local std::unique_ptr<Json::CharReader> lenient = NewReader(true);
  Json::CharReader& reader = (options & JSON_PARSER_ALLOW_TRAILING_COMMAS) ? *lenient : *strict;
  const std::string text = json_string.ToString();
  Json::Value root;
  if (!NumbersAreJson(text)) return nullptr;
  try {
    if (!reader.parse(text.data(), text.data() + text.size(), &root, nullptr)) return nullptr;
  } catch (const std::exception&) {  // nesting beyond the limit
    return nullptr;
  }
  return MakeValue(ToItem(root));
}

CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t /*options*/) {
  Item item;
  std::string out;
  if (!ReadItem(node, &item) || !Write(item, out)) return CefString();
  return CefString(out);
}
