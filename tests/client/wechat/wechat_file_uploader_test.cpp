/*
 * Tests CWechatFileUploader against a loopback server that records every request. Upload starts a
 * signature GET and returns that request's id. A usable signature answer leads to a multipart POST
 * of the file's bytes to the answer's URL, with the signature appended as given. The Delegate then
 * hears exactly once, with path, id, access address and success, and TaskCount returns to 0.
 * LimitedClient caps how many requests may start, which drives the cases where a request cannot
 * start. CountingClient counts the requests that started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "base/common/Utf8.h"
#include "file_store_replies.h"
#include "support/loopback_service_fixture.h"
#include "wechat/WechatFileUploader.h"

namespace {

using client_test::LimitedClient;
using test_support::DecodeQuery;
using test_support::FormPart;
using test_support::Reply;
using test_support::ScriptedReply;

using file_store_test::kSignPath;
using file_store_test::kStorePath;
using file_store_test::kTicket;
using file_store_test::SignatureAnswer;

::testing::Environment* const kSecretWatch =
    ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch({kTicket, "F1leT1cket%2B"}));

// One OnUploadComplete call, kept with its arguments so each field can be checked on its own.
struct UploadReport {
  std::wstring path;
  int id;
  CefString address;
  bool success;
};

// Collects every completion in call order, so a second report for one upload shows up as an extra
// entry.
class Reports : public CWechatFileUploader::Delegate {
 public:
  void OnUploadComplete(const std::wstring& path, int id, const CefString& address, bool success) override {
    done.push_back({path, id, address, success});
  }
  std::vector<UploadReport> done;
};

// The service is set up under the name "file-upload" with the sign template and the ticket, so the
// uploader's signature GET lands on m_server.
class FileUploaderTest : public client_test::LoopbackServiceTest {
 protected:
  FileUploaderTest()
      : LoopbackServiceTest("file-upload", file_store_test::SignTemplate(), kTicket) {}

  // Writes the bytes into the per-test temporary directory and returns the path as a wide string,
  // the form Upload takes, converted from UTF-8.
  std::wstring WriteFile(const std::string& name, const std::string& bytes) {
    test_support::WriteFileBytes(m_files.File(name), bytes);
    return Utf8ToWide(m_files.File(name));
  }
  // Waits up to 30000 ms for at least n reports and returns false on timeout, so the caller's
  // ASSERT ends the test instead of reading a short vector.
  bool PumpUntilReported(const Reports& reports, size_t n) {
    return win32::testing::PumpUntil([&] { return reports.done.size() >= n; }, 30000);
  }

  test_support::TempDir m_files;
};

TEST_F(FileUploaderTest, SignsThenUploadsTheFileBytesAndReportsTheAccessAddress) {
  // Characters that a query encoding would change, one of them encoded already.
  const std::string sig = "a+b/c=d&e%2Bf";
  m_server.Answer(kSignPath, Reply(200, SignatureAnswer(sig, m_server.Url(kStorePath))));
  m_server.Answer(kStorePath, Reply(200, R"({"code":0,"data":{"access_url":"https://cdn.example/f/1.jpg"}})"));
  // 50000 pattern bytes are enough to span several reads, and a reordered or dropped chunk shows
  // up in the comparison below.
  const std::string bytes = test_support::PatternBytes(50000);
  const std::wstring path = WriteFile("a.b.jpg", bytes);

  test_support::LogCapture log;
  Reports reports;
  CWechatFileUploader uploader(m_http.get());
  // A nonzero id means the signature GET started; the same id must come back in the report.
  const int id = uploader.Upload(path, &reports);
  ASSERT_NE(id, 0);
  ASSERT_TRUE(PumpUntilReported(reports, 1));
  // Pumping until idle after the report lets any trailing work finish before TaskCount and the
  // request list are checked.
  win32::testing::PumpUntilIdle();

  ASSERT_EQ(reports.done.size(), 1u);
  EXPECT_EQ(reports.done[0].path, path);
  EXPECT_EQ(reports.done[0].id, id);
  EXPECT_EQ(reports.done[0].address, CefString("https://cdn.example/f/1.jpg"));
  EXPECT_TRUE(reports.done[0].success);
  EXPECT_EQ(uploader.TaskCount(), 0u);

  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  // The query carries uid, tuid and unit_id from the login info, the ticket, the suffix taken from
  // "a.b.jpg" and the fixed bucket and dir, in exactly this order.
  const std::vector<std::pair<std::string, std::string>> query = {
      {"uid", "7"},    {"tuid", "7"},      {"unit_id", "9"}, {"ticket", kTicket},
      {"suffix", "jpg"}, {"bucket", "zel"}, {"dir", "img"}};
  EXPECT_EQ(DecodeQuery(requests[0].target), query);
  EXPECT_EQ(requests[1].method, "POST");
  // The signature arrives byte for byte as the service gave it.
  EXPECT_EQ(requests[1].target, std::string(kStorePath) + "?sign=" + sig);
  const std::vector<FormPart> parts = test_support::SplitMultipart(requests[1]);
  // Of the three form parts only the middle one holds the file; its bytes must match exactly.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_TRUE(parts[1].content == bytes) << "the file's bytes differ";
  // The ticket travels in the query but must appear in no captured log line.
  EXPECT_EQ(log.AllText().find(kTicket), std::string::npos);
}

// The suffix is taken from the last path element only. A dot in a directory name ("Image.d") gives
// no suffix. Both '/' and '\\' separate path elements. A trailing dot gives an empty suffix. A
// non-ASCII base name still yields "amr".
TEST_F(FileUploaderTest, TheSuffixIsTheFileNamesLastExtensionWithoutDots) {
  struct Case {
    std::wstring path;
    std::wstring suffix;
  };
  const Case cases[] = {
      {L"/data/Image/a.b.jpg", L"jpg"},
      {L"/data/Image/abcdef", L""},
      {L"/data/Image.d/abcdef", L""},
      {L"C:\\data\\Image.d\\abcdef", L""},
      {L"/data/Image/voice.", L""},
      {L"/data/Image/\u4e2d\u6587.amr", L"amr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CWechatFileUploader::FileSuffix(c.path), c.suffix) << WideToUtf8(c.path);
  }
}

// allowed is how many requests the LimitedClient lets start; requests is how many reach the
// server, used to wait for this case's traffic before counting it.
struct FailureCase {
  const char* label;
  ScriptedReply sign;   // the signature answer
  ScriptedReply store;  // the upload answer
  int allowed;          // requests the client may start
  size_t requests;      // requests that reach the server
};

// Every case fails at a different point: the signature transfer, its JSON shape or fields, the
// start of the multipart POST, or the upload answer's transfer, code or access_url. Each must
// still give one report, under the signature request's id, with an empty address and success
// false.
TEST_F(FileUploaderTest, EveryFailureIsReportedOnceUnderTheSignatureRequestsId) {
  const std::string store = m_server.Url(kStorePath);
  const std::string good = SignatureAnswer("s1", store);
  const ScriptedReply uploaded = Reply(200, R"({"code":0,"data":{"access_url":"https://cdn.example/1"}})");
  const FailureCase cases[] = {
      {"signature transfer fails", Reply(200, good, ScriptedReply::Framing::kTruncated), uploaded, 9, 1},
      {"signature not JSON", Reply(200, "<html>busy</html>"), uploaded, 9, 1},
      {"signature a JSON list", Reply(200, "[0]"), uploaded, 9, 1},
      {"error_code 3", Reply(200, R"({"error_code":3,"sig":"s","url":")" + store + R"(","show_url":"x"})"),
       uploaded, 9, 1},
      {"error_code \"0\"", Reply(200, R"({"error_code":"0","sig":"s","url":")" + store + R"(","show_url":"x"})"),
       uploaded, 9, 1},
      {"error_code missing", Reply(200, R"({"sig":"s","url":")" + store + R"(","show_url":"x"})"), uploaded, 9, 1},
      {"sig missing", Reply(200, R"({"error_code":0,"url":")" + store + R"(","show_url":"x"})"), uploaded, 9, 1},
      {"url missing", Reply(200, R"({"error_code":0,"sig":"s","show_url":"x"})"), uploaded, 9, 1},
      {"show_url missing", Reply(200, R"({"error_code":0,"sig":"s","url":")" + store + R"("})"), uploaded, 9, 1},
      {"sig a number", Reply(200, R"({"error_code":0,"sig":5,"url":")" + store + R"(","show_url":"x"})"), uploaded,
       9, 1},
      {"multipart cannot start", Reply(200, good), uploaded, 1, 1},
      {"upload transfer fails", Reply(200, good), Reply(200, "{\"code\":0}", ScriptedReply::Framing::kTruncated), 9,
       2},
      {"upload not JSON", Reply(200, good), Reply(502, "bad gateway"), 9, 2},
      {"code 1", Reply(200, good), Reply(200, R"({"code":1,"data":{"access_url":"https://cdn.example/1"}})"), 9, 2},
      {"code missing", Reply(200, good), Reply(200, R"({"data":{"access_url":"https://cdn.example/1"}})"), 9, 2},
      {"code \"0\"", Reply(200, good), Reply(200, R"({"code":"0","data":{"access_url":"https://cdn.example/1"}})"),
       9, 2},
      {"access_url a number", Reply(200, good), Reply(200, R"({"code":0,"data":{"access_url":1}})"), 9, 2},
      {"access_url empty", Reply(200, good), Reply(200, R"({"code":0,"data":{"access_url":""}})"), 9, 2},
      {"access_url missing", Reply(200, good), Reply(200, R"({"code":0,"data":{}})"), 9, 2},
      {"data a text", Reply(200, good), Reply(200, R"({"code":0,"data":"https://cdn.example/1"})"), 9, 2},
  };
  // One file serves every case; only the scripted answers and the request allowance change.
  const std::wstring path = WriteFile("p.png", "png bytes");
  size_t seen = 0;
  // Each case builds a fresh client, uploader and Reports, but m_server keeps all requests, so
  // seen tracks the running total.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    m_server.Answer(kSignPath, c.sign);
    m_server.Answer(kStorePath, c.store);
    LimitedClient client(*m_http, c.allowed);
    Reports reports;
    CWechatFileUploader uploader(&client);
    const int id = uploader.Upload(path, &reports);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(PumpUntilReported(reports, 1));
    // Waiting for seen plus this case's count means the next case cannot be credited with this
    // case's late requests.
    ASSERT_TRUE(m_server.WaitForRequests(seen + c.requests, 10000));
    win32::testing::PumpUntilIdle();
    seen = m_server.Requests().size();
    ASSERT_EQ(reports.done.size(), 1u);
    EXPECT_EQ(reports.done[0].id, id);
    EXPECT_EQ(reports.done[0].path, path);
    EXPECT_EQ(reports.done[0].address, CefString());
    EXPECT_FALSE(reports.done[0].success);
    EXPECT_EQ(uploader.TaskCount(), 0u);
  }
  // The total is 29: eleven cases end after the signature request and nine reach the upload as
  // well.
  EXPECT_EQ(seen, 1 + 1 + 1 + 7 + 1 + 2 * 9u);
}

// With no request allowed to start, Upload returns 0 at once and no completion follows, unlike the
// failures that start and are later reported.
TEST_F(FileUploaderTest, ASignatureRequestThatCannotStartGivesZeroAndNoReport) {
  LimitedClient client(*m_http, 0);
  Reports reports;
  CWechatFileUploader uploader(&client);
  EXPECT_EQ(uploader.Upload(WriteFile("x.jpg", "x"), &reports), 0);
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(reports.done.empty());
  EXPECT_EQ(uploader.TaskCount(), 0u);
}

TEST_F(FileUploaderTest, LoggedOutTheSignatureRequestGoesWithoutLogin) {
  // With an empty ticket the query carries 0 for uid, tuid and unit_id even though 7 and 9 are
  // given, and the ticket parameter is empty.
  CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, "");
  // "{}" is a failing signature answer; here the report only marks that the GET was made, so its
  // query can be read.
  m_server.Answer(kSignPath, Reply(200, "{}"));
  Reports reports;
  CWechatFileUploader uploader(m_http.get());
  ASSERT_NE(uploader.Upload(WriteFile("v.amr", "amr"), &reports), 0);
  ASSERT_TRUE(PumpUntilReported(reports, 1));
  const std::vector<std::pair<std::string, std::string>> query = {
      {"uid", "0"}, {"tuid", "0"}, {"unit_id", "0"}, {"ticket", ""}, {"suffix", "amr"}, {"bucket", "zel"},
      {"dir", "img"}};
  EXPECT_EQ(DecodeQuery(m_server.Requests().at(0).target), query);
}

TEST_F(FileUploaderTest, DestroyedWithRequestsInFlightItReportsNothing) {
  // The first signature is answered; the multipart upload and the second
  // signature request get no answer.
  int signatures = 0;
  const std::string first = SignatureAnswer("s", m_server.Url(kStorePath));
  // Only the first signature request gets a usable answer. The multipart POST (any target not
  // starting with kSignPath) and every later signature request stall, so two requests are left
  // open.
  m_server.AnswerWith([&](const test_support::RecordedRequest& request) {
    ScriptedReply reply = Reply(200, first);
    // rfind with position 0 is a prefix test on the request target.
    if (request.target.rfind(kSignPath, 0) != 0 || ++signatures > 1) reply.framing = ScriptedReply::Framing::kStall;
    return reply;
  });
  client_test::CountingClient client(*m_http);
  Reports reports;
  {
    CWechatFileUploader uploader(&client);
    ASSERT_NE(uploader.Upload(WriteFile("one.jpg", "1"), &reports), 0);
    // Two started requests mean the first signature was answered and its multipart POST is under
    // way before the second upload begins.
    ASSERT_TRUE(win32::testing::PumpUntil([&] { return client.requests == 2; }, 10000));
    ASSERT_NE(uploader.Upload(WriteFile("two.jpg", "2"), &reports), 0);
    // Three requests at the server: the first signature, its POST and the second signature.
    ASSERT_TRUE(m_server.WaitForRequests(3, 10000));
  }
  // Leaving the scope destroys the uploader; the server then sees both stalled connections closed,
  // and the delegate must not have been called.
  ASSERT_TRUE(m_server.WaitForClientsGone(2, 10000));
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(reports.done.empty());
}

}  // namespace
