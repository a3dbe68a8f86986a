#include "browser/error_page.h"

#include <gtest/gtest.h>

#include <string>

namespace client {
namespace {

TEST(ErrorPageTest, NetErrorNamesCoverTheListAndNothingElse) {
  const struct {
    int code;
    const char* name;
  } rows[] = {
      {0, "ERR_NONE"}, {-2, "ERR_FAILED"}, {-3, "ERR_ABORTED"}, {-4, "ERR_INVALID_ARGUMENT"},
      {-5, "ERR_INVALID_HANDLE"}, {-6, "ERR_FILE_NOT_FOUND"}, {-7, "ERR_TIMED_OUT"}, {-8, "ERR_FILE_TOO_BIG"},
      {-9, "ERR_UNEXPECTED"}, {-10, "ERR_ACCESS_DENIED"}, {-11, "ERR_NOT_IMPLEMENTED"},
      {-100, "ERR_CONNECTION_CLOSED"}, {-101, "ERR_CONNECTION_RESET"}, {-102, "ERR_CONNECTION_REFUSED"},
      {-103, "ERR_CONNECTION_ABORTED"}, {-104, "ERR_CONNECTION_FAILED"}, {-105, "ERR_NAME_NOT_RESOLVED"},
      {-106, "ERR_INTERNET_DISCONNECTED"}, {-107, "ERR_SSL_PROTOCOL_ERROR"}, {-108, "ERR_ADDRESS_INVALID"},
      {-109, "ERR_ADDRESS_UNREACHABLE"}, {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
      {-111, "ERR_TUNNEL_CONNECTION_FAILED"}, {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
      {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"}, {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
      {-200, "ERR_CERT_COMMON_NAME_INVALID"}, {-201, "ERR_CERT_DATE_INVALID"},
      {-202, "ERR_CERT_AUTHORITY_INVALID"}, {-203, "ERR_CERT_CONTAINS_ERRORS"},
      {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"}, {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
      {-206, "ERR_CERT_REVOKED"}, {-207, "ERR_CERT_INVALID"}, {-213, "ERR_CERT_END"}, {-300, "ERR_INVALID_URL"},
      {-301, "ERR_DISALLOWED_URL_SCHEME"}, {-302, "ERR_UNKNOWN_URL_SCHEME"}, {-310, "ERR_TOO_MANY_REDIRECTS"},
      {-311, "ERR_UNSAFE_REDIRECT"}, {-312, "ERR_UNSAFE_PORT"}, {-320, "ERR_INVALID_RESPONSE"},
      {-321, "ERR_INVALID_CHUNKED_ENCODING"}, {-322, "ERR_METHOD_NOT_SUPPORTED"},
      {-323, "ERR_UNEXPECTED_PROXY_AUTH"}, {-324, "ERR_EMPTY_RESPONSE"}, {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
      {-400, "ERR_CACHE_MISS"}, {-501, "ERR_INSECURE_RESPONSE"},
      // Codes of the network stack that the list leaves out.
      {-999, "UNKNOWN"}, {-1, "UNKNOWN"}, {-208, "UNKNOWN"}, {-800, "UNKNOWN"}, {1, "UNKNOWN"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.name, NetErrorName(row.code)) << row.code;
}

TEST(ErrorPageTest, CertStatusListsSetBitsInTableOrder) {
  EXPECT_EQ("CERT_STATUS_COMMON_NAME_INVALID<br/>CERT_STATUS_AUTHORITY_INVALID<br/>", CertStatusToHtml(5));
  EXPECT_EQ("&nbsp;", CertStatusToHtml(0));
  const struct {
    int bit;
    const char* name;
  } listed[] = {
      {0, "CERT_STATUS_COMMON_NAME_INVALID"}, {1, "CERT_STATUS_DATE_INVALID"},
      {2, "CERT_STATUS_AUTHORITY_INVALID"}, {4, "CERT_STATUS_NO_REVOCATION_MECHANISM"},
      {5, "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION"}, {6, "CERT_STATUS_REVOKED"}, {7, "CERT_STATUS_INVALID"},
      {8, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"}, {10, "CERT_STATUS_NON_UNIQUE_NAME"}, {11, "CERT_STATUS_WEAK_KEY"},
      {13, "CERT_STATUS_PINNED_KEY_MISSING"}, {14, "CERT_STATUS_NAME_CONSTRAINT_VIOLATION"},
      {15, "CERT_STATUS_VALIDITY_TOO_LONG"}, {16, "CERT_STATUS_IS_EV"}, {17, "CERT_STATUS_REV_CHECKING_ENABLED"},
      {19, "CERT_STATUS_SHA1_SIGNATURE_PRESENT"}, {20, "CERT_STATUS_CT_COMPLIANCE_FAILED"},
  };
  std::string all;
  int bits = 0;
  for (const auto& row : listed) {
    EXPECT_EQ(std::string(row.name) + "<br/>", CertStatusToHtml(1 << row.bit));
    all += std::string(row.name) + "<br/>";
    bits |= 1 << row.bit;
  }
  EXPECT_EQ(all, CertStatusToHtml(bits));
  for (int unlisted : {3, 9, 12, 18, 21, 22, 30}) EXPECT_EQ("&nbsp;", CertStatusToHtml(1 << unlisted)) << unlisted;
  EXPECT_EQ(all, CertStatusToHtml(bits | 1 << 3 | 1 << 9 | 1 << 12 | 1 << 18 | 1 << 21));
}

TEST(ErrorPageTest, CertificateTimes) {
  const struct {
    cef_time_t time;
    const char* text;
  } rows[] = {
      {{2020, 1, 3, 1, 0, 0, 0, 0}, "January 1, 2020 00:00:00"},
      {{2019, 3, 2, 5, 7, 4, 9, 0}, "March 5, 2019 07:04:09"},
      {{2018, 12, 0, 31, 23, 59, 59, 0}, "December 31, 2018 23:59:59"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "Unspecified"},
      {{2019, 13, 0, 5, 7, 4, 9, 0}, "Invalid 5, 2019 07:04:09"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.text, FormatCertificateTime(CefTime(row.time)));
}

TEST(ErrorPageTest, Base64CellsAndDataAddresses) {
  EXPECT_EQ("&nbsp;", BytesToBase64Cell(nullptr));
  const std::string bytes("\xfb\xff\xbf\x00\x01", 5);
  EXPECT_EQ("+/+/AAE=", BytesToBase64Cell(CefBinaryValue::Create(bytes.data(), bytes.size())));
  const struct {
    const char* in;
    const char* out;
  } base64[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& row : base64) EXPECT_EQ(row.out, Base64Encode(row.in));

  EXPECT_EQ("data:text/html;base64,YWI%3D", MakeDataUri("ab", "text/html"));
  // "+/+/AAE=" holds every character that needs escaping.
  EXPECT_EQ("data:text/html;base64,%2B%2F%2B%2FAAE%3D", MakeDataUri(bytes, "text/html"));
}

TEST(ErrorPageTest, ReplaceAllInText) {
  const struct {
    const char* text;
    const char* search;
    const char* replacement;
    const char* out;
  } rows[] = {
      {"a\\b\\c", "\\", "\\\\", "a\\\\b\\\\c"},
      {"it's", "'", "\\'", "it\\'s"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "", "x", "abc"},
      {"abc", "", "", "abc"},
      {"", "a", "b", ""},
      {"abab", "ab", "", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(row.out, ReplaceAllInText(row.text, row.search, row.replacement));
}

TEST(ErrorPageTest, HtmlEscapeWritesReferencesForTheFiveCharacters) {
  EXPECT_EQ("&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;",
            HtmlEscape("<a href=\"x\" title='y'>&amp;</a>"));
  EXPECT_EQ("\xE4\xB8\xAD plain", HtmlEscape("\xE4\xB8\xAD plain"));
}

}  // namespace
}  // namespace client
