/*
 * Drives the HTTP client against loopback servers and checks what it sends, what it hands back and
 * what it logs. Each test gets a fixture-owned client, a recording receiver and a temporary
 * folder, and Run sends one request and pumps the test's thread until that request's completion is
 * recorded. The request kinds covered are GETs, JSON posts, multipart uploads and file downloads,
 * plus HTTPS scheme and certificate rules, the user's proxy settings, secret masking in the log,
 * cancellation and destruction. Before any test runs, debug output is switched on and a global
 * secret watch is registered that fails the run if the ticket or FTP password reaches stderr.
 */
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <ostream>

#include "http_client_fixture.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "TestLabel.h"
#include "TestPki.h"
#include "base/common/Md5.h"
#include "win32/testing/winhttp_driver.h"

namespace http_test {
namespace {

using test_support::LogCapture;
using test_support::LoopbackHttpServer;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::ScriptedReply;
using Framing = test_support::ScriptedReply::Framing;

// Debug output goes to stderr, where the secret watch reads it.
const int kDebugOutputOn = ::setenv("ZEL_DEBUG_OUTPUT", "1", 1);
::testing::Environment* const kSecretWatch = ::testing::AddGlobalTestEnvironment(
    new test_support::SecretWatch({kTicket, kFtpPassword, kFtpPasswordInUrl}));

// Repeats the alphabet, e.g. Letters(28) is "abcdefghijklmnopqrstuvwxyzab", so a body that was
// shifted or cut at the wrong place no longer compares equal to the expected text or prefix.
std::string Letters(size_t n) {
  std::string text(n, 'a');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// A fresh client numbers its requests from 1. PumpUntilIdle after the second completion drains any
// further queued messages, so a duplicate delivery would show up as a third entry.
TEST_F(HttpClientTest, IdsAreConsecutiveAndCompletionsArriveOnceOnTheUiThread) {
  LoopbackHttpServer server;
  server.Answer("/a", Reply(200, "A"));
  server.Answer("/b", Reply(200, "B"));
  const int first = client_->Request(MakeRequest(REQUEST_GET, server.Url("/a")), &completions_);
  const int second = client_->Request(MakeRequest(REQUEST_GET, server.Url("/b")), &completions_);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  ASSERT_TRUE(win32::testing::PumpUntil([&] { return completions_.done.size() == 2; }, kWaitMs));
  win32::testing::PumpUntilIdle();
  ASSERT_EQ(completions_.done.size(), 2u);
  for (const auto& c : completions_.done) {
    EXPECT_EQ(c.thread, GetCurrentThreadId());
    EXPECT_EQ(c.response.code, 0);
    EXPECT_EQ(c.response.body, c.id == first ? "A" : "B");
  }
}

// Request on a client without Init returns 0 yet still uses up id 1, so the first request after
// Init gets 2. A second Init also returns 1, and a null receiver still gets an id.
TEST_F(HttpClientTest, WithoutInitNothingStartsButTheIdIsUsedUp) {
  CHttpClient fresh;
  EXPECT_EQ(fresh.Request(MakeRequest(REQUEST_GET, "http://127.0.0.1:1/"), &completions_), 0);
  ASSERT_EQ(fresh.Init(), 1);
  EXPECT_EQ(fresh.Init(), 1);
  LoopbackHttpServer server;
  EXPECT_EQ(fresh.Request(MakeRequest(REQUEST_GET, server.Url("/")), nullptr), 2);
}

// The target mixes percent-encoded UTF-8, "+", "~", "%2A", an empty value and "=" inside a value.
// The server must record it unchanged, so the client may not re-encode or normalise it. The ticket
// in it is one of the watched secrets.
TEST_F(HttpClientTest, GetSendsTheTargetByteExact) {
  LoopbackHttpServer server;
  server.Answer("/v1/gl/zel_client_ver_check", Reply(200, "{\"code\":0}"));
  const std::string target = std::string("/v1/gl/zel_client_ver_check?cur_ver=1.7.0.0&ticket=") + kTicket +
                             "&q=%E4%B8%AD+x~%2A&empty=&a=b=c";
  HttpResponse response = Run(MakeRequest(REQUEST_GET, server.Url(target)));
  EXPECT_EQ(response.code, 0);
  EXPECT_EQ(response.body, "{\"code\":0}");
  EXPECT_GE(response.elapsedMs, 0);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, target);
  EXPECT_EQ(requests[0].body, "");
}

// The body holds raw UTF-8 and escaped quote and backslash sequences; it must reach the server
// byte for byte with a JSON content type.
TEST_F(HttpClientTest, JsonPostSendsTheHeaderAndTheBody) {
  LoopbackHttpServer server;
  const std::string answer = std::string("{\"error_code\":0,\"ticket\":\"") + kTicket + "\"}";
  server.Answer("/v1/api/wx_msg_push", Reply(200, answer));
  HttpRequest request = MakeRequest(REQUEST_JSON_POST, server.Url("/v1/api/wx_msg_push"));
  request.post = std::string("{\"uid\":7,\"unit_id\":9,\"ticket\":\"") + kTicket +
                 "\",\"msgs\":[{\"content\":\"\xE4\xB8\xAD \\\" \\\\ end\"}]}";
  HttpResponse response = Run(request);
  EXPECT_EQ(response.code, 0);
  EXPECT_EQ(response.body, answer);  // the receiver gets the real answer; only the log masks it
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, request.post);
}

// A boundary-like line is inserted at offset 1000 of 70000 pattern bytes. Splitting must still
// yield exactly three parts, with the file part intact. The part header carries only the file's
// base name, not the temporary folder's path.
TEST_F(HttpClientTest, MultipartUploadSendsThePartsInOrderWithTheFileBytes) {
  LoopbackHttpServer server;
  server.Answer("/v1/store/upload_file", Reply(200, "{\"code\":0}"));
  std::string bytes = test_support::PatternBytes(70000);
  bytes.insert(1000, "\r\n--boundary-like\r\n");
  const std::string path = dir_.File("voice.amr");
  test_support::WriteFileBytes(path, bytes);
  HttpRequest request = MakeRequest(REQUEST_UPLOAD_FORM, server.Url("/v1/store/upload_file?ticket=x"));
  request.file = Wide(path);
  HttpResponse response = Run(request);
  EXPECT_EQ(response.code, 0);
  EXPECT_EQ(response.body, "{\"code\":0}");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  std::vector<test_support::FormPart> parts = test_support::SplitMultipart(requests[0]);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_NE(parts[0].headers.find("name=\"op\""), std::string::npos);
  EXPECT_EQ(parts[0].content, "upload");
  EXPECT_NE(parts[1].headers.find("name=\"filecontent\"; filename=\"voice.amr\""), std::string::npos);
  EXPECT_TRUE(parts[1].content == bytes) << "the file's bytes differ";
  EXPECT_NE(parts[2].headers.find("name=\"insertOnly\""), std::string::npos);
  EXPECT_EQ(parts[2].content, "0");
}

// The server answers nothing here: the failure (code 2) comes from the unreadable file.
TEST_F(HttpClientTest, MultipartUploadOfAMissingFileFails) {
  LoopbackHttpServer server;
  HttpRequest request = MakeRequest(REQUEST_UPLOAD_FORM, server.Url("/v1/store/upload_file"));
  request.file = Wide(dir_.File("gone.jpg"));
  EXPECT_EQ(Run(request).code, 2);
}

// One row of the answer table: the scripted reply, the expected code, and either the exact body
// or, with body_is_prefix, only a prefix check.
struct AnswerCase {
  std::string label;
  ScriptedReply reply;
  int code;
  std::string body;
  bool body_is_prefix = false;  // the body holds only the chunks that fitted
};

// Lets gtest print the label for a failing parameter instead of the reply's possibly huge body.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }

AnswerCase Case(std::string label, ScriptedReply reply, int code, std::string body, bool prefix = false) {
  return AnswerCase{std::move(label), std::move(reply), code, std::move(body), prefix};
}

// If the client followed this redirect, the body would become "followed" and the server would
// record two requests.
ScriptedReply Redirect() {
  ScriptedReply reply = Reply(302, "moved");
  reply.headers = {{"Location", "/elsewhere"}};
  return reply;
}

ScriptedReply Chunked(std::string body, size_t chunk) {
  ScriptedReply reply = Reply(200, std::move(body), Framing::kChunked);
  reply.chunk_size = chunk;
  return reply;
}

class HttpClientAnswerTest : public HttpClientTest, public ::testing::WithParamInterface<AnswerCase> {};

// The status is not examined; the body is what arrived, up to its first NUL and up to 102399 bytes.
TEST_P(HttpClientAnswerTest, CompletesWithCodeAndBody) {
  // Each case runs on its own server; "/elsewhere" is answered only to detect a redirect being
  // followed.
  const AnswerCase& c = GetParam();
  LoopbackHttpServer server;
  server.Answer("/x", c.reply);
  server.Answer("/elsewhere", Reply(200, "followed"));
  HttpResponse response = Run(MakeRequest(REQUEST_GET, server.Url("/x")));
  EXPECT_EQ(response.code, c.code);
  if (c.body_is_prefix) {
    // From 102400 bytes on, the client reports code 1 and keeps fewer than 102400 bytes, which
    // must match the start of what was sent.
    EXPECT_LT(response.body.size(), 102400u);
    EXPECT_EQ(c.reply.body.compare(0, response.body.size(), response.body), 0);
  } else {
    EXPECT_TRUE(response.body == c.body) << "body of " << response.body.size() << " bytes";
  }
  EXPECT_EQ(server.Requests().size(), 1u);  // a redirect is not followed
}

// Boundary rows: 102399 bytes arrive whole with code 0, while 102400 or more give code 1, whether
// the length is declared or chunked. A truncated 5000-byte reply stops after 2500 bytes, giving
// code 2 with those bytes kept. "abc\0def" is cut at its NUL to "abc".
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpClientAnswerTest,
    ::testing::Values(
        Case("not_found_page", Reply(404, "<html>missing</html>"), 0, "<html>missing</html>"),
        Case("server_error_json", Reply(500, "{\"code\":500}"), 0, "{\"code\":500}"),
        Case("redirect_not_followed", Redirect(), 0, "moved"),
        Case("no_content", Reply(204, ""), 0, ""),
        Case("chunked", Chunked(Letters(3000), 7), 0, Letters(3000)),
        Case("nul_ends_the_body", Reply(200, std::string("abc\0def", 7)), 0, "abc"),
        Case("truncated_keeps_what_arrived", Reply(200, Letters(5000), Framing::kTruncated), 2, Letters(2500)),
        Case("len_102399", Reply(200, Letters(102399)), 0, Letters(102399)),
        Case("chunked_102399", Chunked(Letters(102399), 1000), 0, Letters(102399)),
        Case("len_102400", Reply(200, Letters(102400)), 1, "", true),
        Case("chunked_102400", Chunked(Letters(102400), 1000), 1, "", true),
        Case("len_300000", Reply(200, Letters(300000)), 1, "", true),
        Case("chunked_300000", Chunked(Letters(300000), 4096), 1, "", true)));

// One PKI serves the whole suite, so every server certificate and the CA file handed to the client
// come from the same test CA.
class HttpsTest : public HttpClientTest {
 protected:
  static void SetUpTestSuite() { pki_ = new test_support::TestPki; }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }
  static test_support::TestPki* pki_;
};
test_support::TestPki* HttpsTest::pki_ = nullptr;

// Only the scheme written "http" (or "https", in lower case) is spoken.
TEST_F(HttpsTest, OtherSchemesAndMismatchedSchemesFail) {
  LoopbackHttpServer plain;
  LoopbackHttpServer tls(&pki_->signed_by_ca());
  plain.AnswerOthers(Reply(200, "plain"));
  tls.AnswerOthers(Reply(200, "tls"));
  // Points the client at the test CA so that the lower-case https case can succeed and failures
  // come from the scheme rule alone.
  client_->SetCaFile(pki_->ca_file());
  const std::string plain_port = std::to_string(plain.port());
  const std::string tls_port = std::to_string(tls.port());
  const std::string local_file = dir_.File("local.txt");
  test_support::WriteFileBytes(local_file, "local");
  struct {
    std::string url;
    int code;
  } cases[] = {
      {"ftp://127.0.0.1:" + plain_port + "/x", 2},
      {"file://" + local_file, 2},
      {"HTTPS://127.0.0.1:" + tls_port + "/x", 2},  // not "https" as written: https is not allowed
      {"https://127.0.0.1:" + plain_port + "/x", 2},
      {"http://127.0.0.1:" + tls_port + "/x", 2},
      {"HTTP://127.0.0.1:" + plain_port + "/x", 0},
      {"https://127.0.0.1:" + tls_port + "/x", 0},
  };
  // Only the upper-case HTTP case and the lower-case https case succeed; the counts below show
  // that the servers recorded just those two as requests.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Run(MakeRequest(REQUEST_GET, c.url)).code, c.code);
  }
  EXPECT_EQ(plain.Requests().size(), 1u);
  EXPECT_EQ(tls.Requests().size(), 1u);
}

// A self-signed certificate fails even with the test CA loaded, because it does not chain to that
// CA. The host-name case expects the CA-signed certificate to be accepted for "localhost" as well
// as for the address.
TEST_F(HttpsTest, TheServerCertificateIsVerified) {
  struct {
    const char* label;
    bool self_signed;
    bool test_ca;
    const char* host;
    int code;
  } cases[] = {
      {"signed_by_the_test_ca", false, true, "127.0.0.1", 0},
      {"by_host_name", false, true, "localhost", 0},
      {"unknown_ca", false, false, "127.0.0.1", 2},
      {"self_signed", true, false, "127.0.0.1", 2},
      {"self_signed_with_test_ca", true, true, "127.0.0.1", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackHttpServer server(c.self_signed ? &pki_->self_signed() : &pki_->signed_by_ca());
    server.AnswerOthers(Reply(200, "secure"));
    // An empty path leaves the test CA out, so the CA-signed certificate is expected to be
    // rejected in the unknown_ca case.
    client_->SetCaFile(c.test_ca ? pki_->ca_file() : "");
    HttpResponse response =
        Run(MakeRequest(REQUEST_GET, "https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/"));
    // A rejected connection must not expose any body at all.
    EXPECT_EQ(response.code, c.code);
    EXPECT_EQ(response.body, c.code == 0 ? "secure" : "");
  }
}

// Downloads follow the same scheme rule and verification as the in-memory kinds.
TEST_F(HttpsTest, DownloadsOverHttpsAreVerified) {
  LoopbackHttpServer tls(&pki_->signed_by_ca());
  LoopbackHttpServer self_signed(&pki_->self_signed());
  LoopbackHttpServer plain;
  tls.AnswerOthers(Reply(200, "package"));
  self_signed.AnswerOthers(Reply(200, "package"));
  plain.AnswerOthers(Reply(200, "package"));
  client_->SetCaFile(pki_->ca_file());
  struct {
    const char* label;
    std::string url;
    int code;
  } cases[] = {
      {"signed_by_the_test_ca", tls.Url("/setup.exe"), 0},
      {"outside_the_test_ca", self_signed.Url("/setup.exe"), 2},
      {"upper_case_scheme", "HTTPS://127.0.0.1:" + std::to_string(tls.port()) + "/setup.exe", 2},
      {"https_to_a_plain_server", "https://127.0.0.1:" + std::to_string(plain.port()) + "/setup.exe", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HttpRequest request = MakeRequest(REQUEST_DOWNLOAD, c.url);
    // Each case writes to its own file so a failing case cannot disturb the content checked for a
    // passing one.
    request.file = Wide(dir_.File(std::string(c.label) + ".exe"));
    EXPECT_EQ(Run(request).code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(test_support::ReadFileBytes(dir_.File(std::string(c.label) + ".exe")), "package");
    }
  }
  // Of the three servers, only the CA-signed one saw a request: the upper-case case, sent to it,
  // must fail before any request arrives.
  EXPECT_EQ(tls.Requests().size(), 1u);
}

TEST_F(HttpClientTest, DownloadWritesTheFileAndChecksTheMd5) {
  LoopbackHttpServer server;
  const std::string bytes = test_support::PatternBytes(200000);
  server.Answer("/setup.exe", Reply(200, bytes));
  server.Answer("/missing.exe", Reply(404, "not here"));
  server.Answer("/broken.exe", Reply(500, "broken"));
  server.Answer("/moved.exe", Redirect());
  server.Answer("/elsewhere", Reply(200, bytes));
  server.Answer("/cut.exe", Reply(200, bytes, Framing::kTruncated));
  const std::string reference = dir_.File("reference.bin");
  test_support::WriteFileBytes(reference, bytes);
  // The expected digest comes from the same bytes written to a reference file. The upper-case copy
  // checks that the comparison ignores case, and a 32-character lower-case hex string is assumed.
  const std::wstring lower = FileMd5Hex(Wide(reference));
  ASSERT_EQ(lower.size(), 32u);
  std::wstring upper = lower;
  for (auto& ch : upper) ch = static_cast<wchar_t>(std::towupper(ch));
  struct {
    const char* label;
    const char* path;
    std::wstring md5;
    int code;
    std::string content;
  } cases[] = {
      {"no_check", "/setup.exe", L"", 0, bytes},
      {"matching_upper_case", "/setup.exe", upper, 0, bytes},
      {"matching_lower_case", "/setup.exe", lower, 0, bytes},
      {"mismatch", "/setup.exe", L"00000000000000000000000000000000", 2, bytes},
      {"not_found", "/missing.exe", L"", 2, "not here"},
      {"server_error", "/broken.exe", L"", 2, "broken"},
      {"redirect_not_followed", "/moved.exe", L"", 2, "moved"},
      {"cut_short", "/cut.exe", L"", 2, bytes.substr(0, bytes.size() / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_.File(std::string(c.label) + ".exe");
    // Stale content is written first, so each case proves the download replaces the file even when
    // it then fails.
    test_support::WriteFileBytes(path, "stale content that the download replaces");
    HttpRequest request = MakeRequest(REQUEST_DOWNLOAD, server.Url(c.path));
    request.file = Wide(path);
    request.md5 = c.md5;
    HttpResponse response = Run(request);
    // A digest mismatch gives code 2 yet leaves the full bytes in the file. Error statuses and
    // redirects also give code 2, with their bodies written to the file. The cut-short reply
    // leaves the first 100000 of 200000 bytes.
    EXPECT_EQ(response.code, c.code);
    // Downloads never fill the response body; the content goes only to the file.
    EXPECT_EQ(response.body, "");
    EXPECT_TRUE(test_support::ReadFileBytes(path) == c.content) << "the file stays with what arrived";
  }
}

// An elapsed time of -1 together with an empty request list shows that the client failed before
// opening any transfer.
TEST_F(HttpClientTest, DownloadIntoAMissingFolderFailsWithoutTransfer) {
  LoopbackHttpServer server;
  HttpRequest request = MakeRequest(REQUEST_DOWNLOAD, server.Url("/setup.exe"));
  request.file = Wide(dir_.File("no/such/folder/setup.exe"));
  HttpResponse response = Run(request);
  EXPECT_EQ(response.code, 2);
  EXPECT_EQ(response.elapsedMs, -1);
  EXPECT_TRUE(server.Requests().empty());
}

class ProxyTest : public HttpClientTest {
 protected:
  // Restores the proxy settings so that later tests in the process go direct again.
  ~ProxyTest() override { win32::testing::ResetIeProxy(); }
};

// The user's static proxy carries every transfer: the proxy sees the absolute address.
TEST_F(ProxyTest, TheUsersProxyIsUsed) {
  LoopbackHttpServer proxy;
  proxy.AnswerOthers(Reply(200, "via proxy"));
  // The settings enable auto-detection, name an autoconfig address under ".invalid" and give a
  // static proxy. The ".invalid" target cannot resolve, so success shows the static proxy carried
  // the transfer.
  win32::testing::SetIeProxyConfig({true, L"http://wpad.invalid/proxy.pac",
                                    L"127.0.0.1:" + std::to_wstring(proxy.port()), L"<local>"});
  LogCapture log;
  HttpResponse response = Run(MakeRequest(REQUEST_GET, "http://service.invalid/v1/api/x?a=1"));
  EXPECT_EQ(response.code, 0);
  EXPECT_EQ(response.body, "via proxy");
  auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // A proxy receives the absolute address as the request target, not just the path.
  EXPECT_EQ(requests[0].target, "http://service.invalid/v1/api/x?a=1");
  // The log text is matched as the client writes it, label included.
  EXPECT_EQ(log.Find(google::GLOG_INFO, "AutoConfigURL (MyProxyConfig.lpszProxy) is: 127.0.0.1:").size(), 1u);
}

// Without proxy settings the transfer goes direct; the reason is logged.
TEST_F(ProxyTest, FailureToReadTheSettingsIsLoggedAndTheTransferGoesDirect) {
  LoopbackHttpServer server;
  server.AnswerOthers(Reply(200, "direct"));
  struct {
    DWORD error;
    const char* text;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "The error is ERROR_FILE_NOT_FOUND"},
      {ERROR_WINHTTP_INTERNAL_ERROR, "ERROR_WINHTTP_INTERNAL_ERROR"},
      {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY"},
      {ERROR_ACCESS_DENIED, "Look up error in header file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Makes the proxy settings lookup fail with this error; the transfer must still reach the
    // server directly.
    win32::testing::SetIeProxyFailure(c.error);
    LogCapture log;
    EXPECT_EQ(Run(MakeRequest(REQUEST_GET, server.Url("/"))).body, "direct");
    auto records = log.Records();
    auto failed = std::find_if(records.begin(), records.end(), [](const test_support::LogRecord& r) {
      // rfind with position 0 is a starts-with test: only records beginning with this text match.
      return r.message.rfind("WinHttpGetIEProxyConfigForCurrentUser failed", 0) == 0;
    });
    ASSERT_NE(failed, records.end());
    EXPECT_EQ(failed->message,
              "WinHttpGetIEProxyConfigForCurrentUser failed with the following error number: " + std::to_string(c.error));
    // The record right after the failure line names the error; an error without a name of its own
    // gets the generic text.
    ASSERT_NE(failed + 1, records.end());
    EXPECT_EQ((failed + 1)->message, c.text);
  }
}

// Request and response records, with the user information and the ticket masked.
TEST_F(HttpClientTest, RequestAndResponseAreLoggedWithSecretsMasked) {
  LoopbackHttpServer server;
  server.AnswerOthers(Reply(200, std::string("{\"ticket\":\"") + kTicket + "\",\"ok\":1}"));
  const std::string port = std::to_string(server.port());
  // The secret sits in the user information, in the query and in the JSON body. All three must be
  // masked in the log, and the secret watch fails the run if it appears elsewhere on stderr.
  HttpRequest request = MakeRequest(REQUEST_JSON_POST, "http://agent:" + std::string(kTicket) + "@127.0.0.1:" + port +
                                                           "/v1/x?uid=1&ticket=" + kTicket + "&state=0");
  request.post = std::string("{\"ticket\":\"") + kTicket + "\",\"uid\":1}";
  LogCapture log;
  HttpResponse response = Run(request);
  ASSERT_EQ(response.code, 0);

  auto requests = log.Find(google::GLOG_INFO, "Request:");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].file, "HttpClient.cpp");
  // The whole user information "agent:secret@" is replaced by "***@", not just the password.
  EXPECT_EQ(requests[0].message, "Request:\n\tid: 1\n\turl: http://***@127.0.0.1:" + port +
                                     "/v1/x?uid=1&ticket=***&state=0\n\ttype: 2\n\tpost: {\"ticket\":\"***\",\"uid\":1}");
  auto responses = log.Find(google::GLOG_INFO, "response:");
  ASSERT_EQ(responses.size(), 1u);
  // The elapsed value in the record must equal the one the receiver got, so the log and the
  // callback report the same measurement.
  EXPECT_EQ(responses[0].message, "response:\n\tbid: 1\n\tresponse: {\"ticket\":\"***\",\"ok\":1}\n\tcode: 0\n\telapse: " +
                                      std::to_string(response.elapsedMs));
  EXPECT_EQ(log.Find(google::GLOG_INFO, "curl HttpWorker result: 0").size(), 1u);
}

// A cancelled receiver hears nothing; its stalled transfer is stopped, and the
// client goes on serving others.
TEST_F(HttpClientTest, CancelStopsAStalledTransferWithoutCallback) {
  LoopbackHttpServer server;
  server.Answer("/stall", Reply(200, "", Framing::kStall));
  server.Answer("/fast", Reply(200, "fast"));
  Completions other;
  ASSERT_NE(client_->Request(MakeRequest(REQUEST_GET, server.Url("/stall")), &completions_), 0);
  ASSERT_NE(client_->Request(MakeRequest(REQUEST_GET, server.Url("/fast")), &completions_), 0);
  // Both transfers must be at the server before the cancel. The fast one may already have
  // finished, but the test has not pumped, so its completion has not yet been delivered.
  ASSERT_TRUE(server.WaitForRequests(2, kWaitMs));
  client_->CancelReceiver(&completions_);
  // One connection closing shows that the stalled transfer was stopped rather than left hanging.
  EXPECT_TRUE(server.WaitForClientsGone(1, kWaitMs));

  const int id = client_->Request(MakeRequest(REQUEST_GET, server.Url("/fast")), &other);
  ASSERT_TRUE(win32::testing::PumpUntil([&] { return other.Find(id) != nullptr; }, kWaitMs));
  // Draining all queued messages ensures that a late completion for the cancelled receiver would
  // be caught.
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(completions_.done.empty());
  EXPECT_EQ(other.done.size(), 1u);
}

// A request without a receiver runs to its end silently; cancelling "no
// receiver" does not stop it.
TEST_F(HttpClientTest, RequestWithoutReceiverRunsToItsEnd) {
  LoopbackHttpServer server;
  const std::string bytes = test_support::PatternBytes(50000);
  ScriptedReply slow = Reply(200, bytes);
  // The delay keeps the transfer running while CancelReceiver(nullptr) is called, so the cancel
  // meets a live transfer.
  slow.delay_ms = 100;
  server.Answer("/file", slow);
  const std::string path = dir_.File("file.bin");
  HttpRequest download = MakeRequest(REQUEST_DOWNLOAD, server.Url("/file"));
  download.file = Wide(path);
  ASSERT_NE(client_->Request(download, nullptr), 0);
  ASSERT_TRUE(server.WaitForRequests(1, kWaitMs));
  client_->CancelReceiver(nullptr);
  // The file must end up with every byte, proving that the cancel did not stop a receiver-less
  // transfer.
  EXPECT_TRUE(win32::testing::PumpUntil([&] { return test_support::ReadFileBytes(path) == bytes; }, kWaitMs));
}

// Destroying the client while servers stall returns once the workers have
// stopped; nothing is delivered afterwards.
TEST_F(HttpClientTest, DestroyingTheClientStopsStalledTransfers) {
  LoopbackHttpServer server;
  server.AnswerOthers(Reply(200, "", Framing::kStall));
  HttpRequest post = MakeRequest(REQUEST_JSON_POST, server.Url("/post"));
  post.post = "{}";
  HttpRequest download = MakeRequest(REQUEST_DOWNLOAD, server.Url("/download"));
  download.file = Wide(dir_.File("download.bin"));
  for (const HttpRequest& r : {MakeRequest(REQUEST_GET, server.Url("/get")), post, download})
    ASSERT_NE(client_->Request(r, &completions_), 0);
  // All three kinds are stalled at the server before the reset, so the destructor has live workers
  // to stop.
  ASSERT_TRUE(server.WaitForRequests(3, kWaitMs));
  client_.reset();
  EXPECT_TRUE(server.WaitForClientsGone(3, kWaitMs));
  // Any completion posted during shutdown would be delivered here and fail the empty check.
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(completions_.done.empty());
}

}  // namespace
}  // namespace http_test
