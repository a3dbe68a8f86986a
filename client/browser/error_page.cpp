/*
 * Turns network error codes, certificate status bits, certificate times and raw bytes into text
 * for the error and certificate pages built by ClientHandler. Codes and bits are looked up in
 * fixed tables by a linear scan. Bytes become base64 through one encoder, which MakeDataUri and
 * BytesToBase64Cell both use. The remaining helpers escape text for HTML and replace substrings,
 * and no state is kept between calls.
 */
#include "browser/error_page.h"

#include <cstdio>
#include <iterator>

namespace client {
namespace {

struct NamedCode {
  int code;
  const char* name;
};

// Scanned front to back by NetErrorName; codes absent from the table come out as UNKNOWN.
constexpr NamedCode kNetErrors[] = {
    {0, "ERR_NONE"},
    {-2, "ERR_FAILED"},
    {-3, "ERR_ABORTED"},
    {-4, "ERR_INVALID_ARGUMENT"},
    {-5, "ERR_INVALID_HANDLE"},
    {-6, "ERR_FILE_NOT_FOUND"},
    {-7, "ERR_TIMED_OUT"},
    {-8, "ERR_FILE_TOO_BIG"},
    {-9, "ERR_UNEXPECTED"},
    {-10, "ERR_ACCESS_DENIED"},
    {-11, "ERR_NOT_IMPLEMENTED"},
    {-100, "ERR_CONNECTION_CLOSED"},
    {-101, "ERR_CONNECTION_RESET"},
    {-102, "ERR_CONNECTION_REFUSED"},
    {-103, "ERR_CONNECTION_ABORTED"},
    {-104, "ERR_CONNECTION_FAILED"},
    {-105, "ERR_NAME_NOT_RESOLVED"},
    {-106, "ERR_INTERNET_DISCONNECTED"},
    {-107, "ERR_SSL_PROTOCOL_ERROR"},
    {-108, "ERR_ADDRESS_INVALID"},
    {-109, "ERR_ADDRESS_UNREACHABLE"},
    {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
    {-111, "ERR_TUNNEL_CONNECTION_FAILED"},
    {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
    {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"},
    {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
    {-200, "ERR_CERT_COMMON_NAME_INVALID"},
    {-201, "ERR_CERT_DATE_INVALID"},
    {-202, "ERR_CERT_AUTHORITY_INVALID"},
    {-203, "ERR_CERT_CONTAINS_ERRORS"},
    {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"},
    {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
    {-206, "ERR_CERT_REVOKED"},
    {-207, "ERR_CERT_INVALID"},
    {-213, "ERR_CERT_END"},
    {-300, "ERR_INVALID_URL"},
    {-301, "ERR_DISALLOWED_URL_SCHEME"},
    {-302, "ERR_UNKNOWN_URL_SCHEME"},
    {-310, "ERR_TOO_MANY_REDIRECTS"},
    {-311, "ERR_UNSAFE_REDIRECT"},
    {-312, "ERR_UNSAFE_PORT"},
    {-320, "ERR_INVALID_RESPONSE"},
    {-321, "ERR_INVALID_CHUNKED_ENCODING"},
    {-322, "ERR_METHOD_NOT_SUPPORTED"},
    {-323, "ERR_UNEXPECTED_PROXY_AUTH"},
    {-324, "ERR_EMPTY_RESPONSE"},
    {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
    {-400, "ERR_CACHE_MISS"},
    {-501, "ERR_INSECURE_RESPONSE"},
};

// Each entry is a single bit, so one status value can match several entries; CertStatusToHtml
// lists them in this order.
constexpr NamedCode kCertStatuses[] = {
    {1 << 0, "CERT_STATUS_COMMON_NAME_INVALID"},
    {1 << 1, "CERT_STATUS_DATE_INVALID"},
    {1 << 2, "CERT_STATUS_AUTHORITY_INVALID"},
    {1 << 4, "CERT_STATUS_NO_REVOCATION_MECHANISM"},
    {1 << 5, "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION"},
    {1 << 6, "CERT_STATUS_REVOKED"},
    {1 << 7, "CERT_STATUS_INVALID"},
    {1 << 8, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"},
    {1 << 10, "CERT_STATUS_NON_UNIQUE_NAME"},
    {1 << 11, "CERT_STATUS_WEAK_KEY"},
    {1 << 13, "CERT_STATUS_PINNED_KEY_MISSING"},
    {1 << 14, "CERT_STATUS_NAME_CONSTRAINT_VIOLATION"},
    {1 << 15, "CERT_STATUS_VALIDITY_TOO_LONG"},
    {1 << 16, "CERT_STATUS_IS_EV"},
    {1 << 17, "CERT_STATUS_REV_CHECKING_ENABLED"},
    {1 << 19, "CERT_STATUS_SHA1_SIGNATURE_PRESENT"},
    {1 << 20, "CERT_STATUS_CT_COMPLIANCE_FAILED"},
};

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Characters MakeDataUri copies as they are; every other byte is percent-encoded.
bool IsUnreserved(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string NetErrorName(int code) {
  for (const NamedCode& entry : kNetErrors)
    if (entry.code == code) return entry.name;
  return "UNKNOWN";
}

std::string CertStatusToHtml(int bits) {
  std::string html;
  for (const NamedCode& entry : kCertStatuses)
    if (bits & entry.code) html.append(entry.name).append("<br/>");
  return html.empty() ? "&nbsp;" : html;
}

std::string FormatCertificateTime(const CefTime& time) {
  // A zero time_t counts as no time given; a month outside 1 to 12 prints Invalid instead of
  // indexing past the table.
  if (time.GetTimeT() == 0) return "Unspecified";
  const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "Invalid";
  char clock[32];
  // Month 3 with hour 9, minute 5 and second 0 reads "March <day>, <year> 09:05:00".
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return std::string(month) + " " + std::to_string(time.day_of_month) + ", " + std::to_string(time.year) + " " +
         clock;
}

std::string Base64Encode(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Reserves the padded size: 4 input bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each full 3-byte group becomes 4 characters; the loop stops with 0, 1 or 2 bytes left.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left yields 2 characters plus "==", two bytes yield 3 plus "=", so the output length
  // is always a multiple of 4.
  if (i + 1 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string BytesToBase64Cell(CefRefPtr<CefBinaryValue> value) {
  if (!value) return "&nbsp;";
  std::string bytes(value->GetSize(), '\0');
  // GetData returns how many bytes it copied, and the string is cut to that count; an empty value
  // encodes to an empty string.
  if (!bytes.empty()) bytes.resize(value->GetData(&bytes[0], bytes.size(), 0));
  return Base64Encode(bytes);
}

std::string MakeDataUri(const std::string& data, const std::string& mime_type) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "data:" + mime_type + ";base64,";
  // Letters and digits pass through, while '+', '/' and '=' become %2B, %2F and %3D.
  for (unsigned char c : Base64Encode(data)) {
    if (IsUnreserved(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

std::string ReplaceAllInText(std::string text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  // An empty search would match at the same position forever, hence the early return. Skipping
  // past the replacement keeps it from being searched again, so replacing a backslash with two
  // backslashes ends.
  for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at)) {
    text.replace(at, search.size(), replacement);
    at += replacement.size();
  }
  return text;
}

// Escapes the five characters that can end an attribute or start markup, so the result fits in
// text and in double- or single-quoted attributes.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace client
