/*
 * Checks the address builders from ServiceUrls.h: each one returns a built-in address unless the
 * "[url]" section of a "test.ini" overrides its key, and an override counts only after
 * LoadUrlOverrides reads the file. A table pairs each key with a call that takes no arguments, its
 * built-in origin, its template and the text expected once values are filled in. Tests run every
 * row with no ini, with one override, or with one override per key. Further tests cover how
 * placeholder overrides are accepted or rejected, how inserted values survive encoding over a real
 * libcurl request, and how libcurl parses the FTP log address back into its parts.
 */
#include "services/ServiceUrls.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DeploymentSettings.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

using test_support::DecodeQuery;
using test_support::LogCapture;
using win32::testing::ExecutablePathScope;
using win32::testing::TempDir;

struct EndpointCase {
  const char* key;
  // Wraps the builder with fixed arguments, so the tests can call every row the same way with no
  // arguments.
  std::function<std::string()> call;
  std::string origin;  // scheme and host of the built-in address
  std::string tmpl;    // path and query with placeholders
  // Shows the encoding the builders apply: "wx 1" is expected as "wx+1", and the commas of the
  // log-upload account as "%2C".
  std::string filled;  // the same with the call's values
  std::string BuiltIn() const { return origin + filled; }
};

// Builds a fresh table on each call from the host macros. Most rows use https and SERVICE_HOST.
// The upgrade row uses VERSION_CHECK_HOST, and the log-upload row uses plain http and
// LOG_UPLOAD_HOST.
std::vector<EndpointCase> Endpoints() {
  const std::string https = std::string("https://") + SERVICE_HOST;
  return {
      {"zel", GetWorkbenchUrl, https, "/passport/#/user/login?vvv=1", "/passport/#/user/login?vvv=1"},
      {"zel-base", GetServiceBaseUrl, https, "/", "/"},
      {"get-dialog", GetCreateDialogUrl, https, "/v1/api/wx_create_dialog", "/v1/api/wx_create_dialog"},
      {"file-upload", [] { return FormatFileUploadUrl(7, 3, L"tk", L"png"); }, https,
       "/v1/store/upload_file?uid=%d&tuid=%d&unit_id=%d&ticket=%s&suffix=%s&bucket=zel&dir=img",
       "/v1/store/upload_file?uid=7&tuid=7&unit_id=3&ticket=tk&suffix=png&bucket=zel&dir=img"},
      {"push-msg", GetMsgPushUrl, https, "/v1/api/wx_msg_push", "/v1/api/wx_msg_push"},
      {"upgrade", GetVersionCheckUrl, std::string("https://") + VERSION_CHECK_HOST, "/v1/gl/zel_client_ver_check?",
       "/v1/gl/zel_client_ver_check?"},
      {"set-state", [] { return FormatSetStateUrl(11, -2, L"tk", L"wx 1", 0); }, https,
       "/v1/unit/set_wp_online_state?uid=%d&unit_id=%d&ticket=%s&wxuin=%s&state=%d",
       "/v1/unit/set_wp_online_state?uid=11&unit_id=-2&ticket=tk&wxuin=wx+1&state=0"},
      {"broadcast-upload", [] { return FormatBroadcastUrl(3, L"tk", 11, L"u1", 1700000000, 25); }, https,
       "/v1/bi/record_broadcast_msg?unit_id=%d&ticket=%s&uid=%d&uin=%s&send_ts=%d&send_user_num=%d",
       "/v1/bi/record_broadcast_msg?unit_id=3&ticket=tk&uid=11&uin=u1&send_ts=1700000000&send_user_num=25"},
      {"text-count", [] { return FormatTextCountUrl(3, L"tk", 11, 140); }, https,
       "/v1/bi/work_record_write?unit_id=%d&ticket=%s&uid=%d&text_count=%d",
       "/v1/bi/work_record_write?unit_id=3&ticket=tk&uid=11&text_count=140"},
      {"log-upload", [] { return FormatLogUploadCheckUrl(L"ZEL_UID_11,ZEL_UNITID_3,ZEL_TICKET_tk"); },
       std::string("http://") + LOG_UPLOAD_HOST, "/trigger?account=%s",
       "/trigger?account=ZEL_UID_11%2CZEL_UNITID_3%2CZEL_TICKET_tk"},
  };
}

// The program sits in a fresh folder, with or without a "test.ini".
class ServiceUrlsTest : public ::testing::Test {
 protected:
  // Writes the section and then reloads the table; without the reload, the builders keep returning
  // what the previous load found.
  void UseTestIni(const std::string& url_section) {
    m_folder.WriteFile("test.ini", "[url]\n" + url_section);
    LoadUrlOverrides();
  }

  // Declared before m_exe, so the folder exists before the program path points into it, and it is
  // removed only after that scope ends.
  TempDir m_folder;
  // Makes the program appear to run as "Client" inside the fresh folder, so the "test.ini" written
  // there is the one that is loaded.
  ExecutablePathScope m_exe{m_folder.WPath("Client")};
};

// Reloads with no ini, so overrides left by an earlier load cannot leak into this check.
TEST_F(ServiceUrlsTest, WithoutTestIniEveryAddressIsBuiltIn) {
  LoadUrlOverrides();
  for (const EndpointCase& c : Endpoints()) {
    // Labels any failure with the row's key, because one loop covers every endpoint.
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.call(), c.BuiltIn());
  }
}

TEST_F(ServiceUrlsTest, AnOverrideOfOneKeyChangesThatAddressAlone) {
  // The override carries no placeholders, just as the upgrade template has none, so it comes back
  // exactly as written. Every other row must stay built-in.
  UseTestIni("upgrade=http://127.0.0.1:8080/check?\n");
  for (const EndpointCase& c : Endpoints()) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.call(), std::string(c.key) == "upgrade" ? "http://127.0.0.1:8080/check?" : c.BuiltIn());
  }
}

TEST_F(ServiceUrlsTest, EachKeyOverridesItsOwnAddress) {
  std::string section;
  for (const EndpointCase& c : Endpoints())
    section += std::string(c.key) + "=http://test.example/" + c.key + c.tmpl + "\n";
  UseTestIni(section);
  for (const EndpointCase& c : Endpoints()) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.call(), std::string("http://test.example/") + c.key + c.filled);
  }
}

// An empty expected value means the call must fall back to the built-in address. error says
// whether exactly one "ignored" ERROR record is expected.
struct OverrideCase {
  const char* name;
  std::string line;      // in section "url"
  std::string expected;  // empty: the built-in address
  bool error;
};

TEST_F(ServiceUrlsTest, TemplateOverridesAreFilledByThePlaceholdersTheyCarry) {
  // The ticket "t%d" is expected as "t%25d": the '%' inside a value is percent-encoded, so it can
  // never act as a placeholder.
  const std::string built_in = std::string("https://") + SERVICE_HOST +
                               "/v1/unit/set_wp_online_state?uid=1&unit_id=2&ticket=t%25d&wxuin=w&state=0";
  // Expected rule for set-state: the override must carry %d %d %s %s %d in that order. "%%"
  // becomes one '%', and a '%' before anything else (such as "%2F" or a trailing '%') stays
  // unchanged. Any other count, order or conversion such as %x discards the override and logs an
  // error.
  const OverrideCase cases[] = {
      {"same placeholders", "set-state=http://x.example/s?u=%d&n=%d&t=%s&w=%s&s=%d",
       "http://x.example/s?u=1&n=2&t=t%25d&w=w&s=0", false},
      {"percent signs that are no placeholder stay",
       "set-state=http://x.example/a%2Fb?p=100%%&u=%d&n=%d&t=%s&w=%s&s=%d%",
       "http://x.example/a%2Fb?p=100%&u=1&n=2&t=t%25d&w=w&s=0%", false},
      {"one placeholder too few", "set-state=http://x.example/s?u=%d&n=%d&t=%s&w=%s", "", true},
      {"one placeholder too many", "set-state=http://x.example/s?u=%d&n=%d&t=%s&w=%s&s=%d&x=%s", "", true},
      {"placeholders swapped", "set-state=http://x.example/s?u=%d&n=%d&t=%s&w=%d&s=%s", "", true},
      {"printf conversions are not placeholders", "set-state=http://x.example/s?u=%d&n=%d&t=%s&w=%s&s=%x", "", true},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so the error count below covers only that case's load.
    LogCapture log;
    UseTestIni(c.line + "\n");
    EXPECT_EQ(FormatSetStateUrl(1, 2, L"t%d", L"w", 0), c.expected.empty() ? built_in : c.expected);
    EXPECT_EQ(log.Find(google::GLOG_ERROR, "test.ini: url \"set-state\" ignored").size(), c.error ? 1u : 0u);
  }
}

TEST_F(ServiceUrlsTest, AnOverrideOfAnAddressWithoutArgumentsIsUsedAsItStands) {
  // This getter takes no arguments, so its override is not scanned: "%d" and "%%" come back
  // unchanged, whereas in set-state "%%" becomes '%'.
  UseTestIni("push-msg=http://x.example/push?id=%d&p=%%\n");
  EXPECT_EQ(GetMsgPushUrl(), "http://x.example/push?id=%d&p=%%");
}

// Runs a blocking GET and reports whether libcurl finished the transfer. No fail-on-error option
// is set, so an HTTP error status still counts as success.
bool Get(const std::string& url) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Stops libcurl from using signals for its timeouts, which matters when tests run on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Discards the body but reports every byte as taken; returning fewer bytes would make libcurl
  // abort the transfer with a write error.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result == CURLE_OK;
}

TEST_F(ServiceUrlsTest, InsertedTextsReachTheServerUnchangedAfterDecoding) {
  LoadUrlOverrides();
  // The ticket mixes query delimiters (+ & = space / % ? #) with a non-ASCII letter. After
  // decoding, the server must see the same text as the UTF-8 bytes in ticket_utf8.
  const std::wstring ticket = L"a+b&c=d e/%\u00e9?#";
  const std::string ticket_utf8 = "a+b&c=d e/%\xc3\xa9?#";
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const struct {
    std::string url;
    Pairs expected;
  } cases[] = {
      {FormatSetStateUrl(7, 9, ticket, L"wx&uin=1", 0),
       {{"uid", "7"}, {"unit_id", "9"}, {"ticket", ticket_utf8}, {"wxuin", "wx&uin=1"}, {"state", "0"}}},
      {FormatFileUploadUrl(7, 9, ticket, L"j+g"),
       {{"uid", "7"},
        {"tuid", "7"},
        {"unit_id", "9"},
        {"ticket", ticket_utf8},
        {"suffix", "j+g"},
        {"bucket", "zel"},
        {"dir", "img"}}},
      {FormatBroadcastUrl(9, ticket, 7, L"=", 5, 6),
       {{"unit_id", "9"},
        {"ticket", ticket_utf8},
        {"uid", "7"},
        {"uin", "="},
        {"send_ts", "5"},
        {"send_user_num", "6"}}},
      {FormatTextCountUrl(9, ticket, 7, 1),
       {{"unit_id", "9"}, {"ticket", ticket_utf8}, {"uid", "7"}, {"text_count", "1"}}},
      {FormatLogUploadCheckUrl(L"ZEL_TICKET_" + ticket), {{"account", "ZEL_TICKET_" + ticket_utf8}}},
  };
  test_support::LoopbackHttpServer server;
  for (const auto& c : cases) {
    // Same path and query, sent to the loopback server.
    const size_t path = c.url.find('/', c.url.find("://") + 3);
    ASSERT_TRUE(Get(server.Url(c.url.substr(path))));
  }
  const std::vector<test_support::RecordedRequest> requests = server.Requests();
  // One recorded request per case, in sending order, so request i belongs to cases[i].
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].expected.front().first + " of request " + std::to_string(i));
    // Compares ordered pairs, so any reordered, lost or extra parameter also fails.
    EXPECT_EQ(DecodeQuery(requests[i].target), cases[i].expected);
  }
}

}  // namespace

namespace {

// libcurl, which reads the address, finds the deployment's user and password
// in it whatever they hold. The secrets are compared, never printed.
TEST(LogFtpBaseUrl, LibcurlReadsTheUserAndPasswordBack) {
  // The address is parsed only by libcurl's URL API, so the check reflects how libcurl itself
  // splits user, password, path and host.
  const std::string url = GetLogFtpBaseUrl();
  CURLU* parsed = curl_url();
  ASSERT_EQ(curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0), CURLUE_OK);
  // Returns an empty string when libcurl cannot give the part, and frees libcurl's copy.
  const auto part = [parsed](CURLUPart which, unsigned flags) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(parsed, which, &text, flags) == CURLUE_OK) value = text;
    curl_free(text);
    return value;
  };
  EXPECT_EQ(part(CURLUPART_SCHEME, 0), "ftp");
  // EXPECT_TRUE over == is used instead of EXPECT_EQ, because EXPECT_EQ prints both operands when
  // it fails.
  EXPECT_TRUE(part(CURLUPART_USER, CURLU_URLDECODE) == FTP_USER);
  EXPECT_TRUE(part(CURLUPART_PASSWORD, CURLU_URLDECODE) == FTP_PASSWORD);
  EXPECT_EQ(part(CURLUPART_PATH, 0), FTP_FOLDER);
  const std::string server = FTP_SERVER;
  // The address must end with the server directly followed by the folder. With server "h" and
  // folder "/f" the tail is "h/f", which leaves no room for a port or other text between them.
  EXPECT_EQ(url.substr(url.size() - server.size() - std::string(FTP_FOLDER).size()), server + FTP_FOLDER);
  curl_url_cleanup(parsed);
}

}  // namespace
