// The log upload against a real FTP server and the loopback HTTP server:
// timer 7 on the manual clock, zip threads and transfers awaited in real time.
#include "services/LogUploader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "LoopbackFtpServer.h"
#include "LoopbackHttpServer.h"
#include "SecretWatch.h"
#include "TempDir.h"
#include "ZipEntries.h"
#include "base/DispatcherIds.h"
#include "app/MainContext.h"
#include "services/HttpClient.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/shell_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::FtpAccount;
using test_support::FtpFaults;
using test_support::LogCapture;
using test_support::LoopbackFtpServer;
using test_support::ScriptedReply;

// kTicketEncoded is this ticket as UrlEncode writes it, with '+', '/' and '=' turned into %2B, %2F
// and %3D; both forms are watched for leaks.
constexpr char kTicket[] = "Lg+Tk/9=S3cretT1cket";
constexpr char kTicketEncoded[] = "Lg%2BTk%2F9%3DS3cretT1cket";
constexpr char kFtpUser[] = "zel";
constexpr char kFtpPassword[] = "Ftp@Pa55:w0rd";
// The password with '@' and ':' percent-encoded, so it can sit in the user part of the FTP URL
// without ending it early.
constexpr char kFtpPasswordInUrl[] = "Ftp%40Pa55%3Aw0rd";
// Bound, in milliseconds, on every wait that runs in real time: pumping, thread joins and zip
// holds.
constexpr uint64_t kWaitMs = 30000;
// 2018-11-15 09:20:05 UTC: the first check comes ten minutes later.
constexpr uint64_t kStartWallTime = 131867472050000000ULL;
// The base name the uploader is expected to give the first archive and its copy folder; the
// trailing 42 is the user id passed to SetLoginInfo.
constexpr char kFirstName[] = "log_20181115_093005_ZEL_UID_42";

// Runs setenv during static initialisation, before any test, so the code under test sees debug
// output switched on; the int exists only to force that call.
const int kDebugOutputOn = ::setenv("ZEL_DEBUG_OUTPUT", "1", 1);
::testing::Environment* const kSecretWatch = ::testing::AddGlobalTestEnvironment(
    new test_support::SecretWatch({kTicket, kTicketEncoded, kFtpPassword, kFtpPasswordInUrl}));

const std::map<std::string, std::string>& LogFiles() {
  // Built once. The 400000 pattern bytes make the archive larger than the 100000-byte cut used by
  // the resume and failure fixtures, which the resume test asserts.
  static const std::map<std::string, std::string> files = {
      {"ZEL.host.log", test_support::PatternBytes(400000)},
      {"console.log", "page console\n"},
      {"\xE6\x97\xA5\xE5\xBF\x97.txt", "\xE6\x97\xA5\xE5\xBF\x97\n"},  // "日志.txt"
  };
  return files;
}

// Framing defaults to kLength; kTruncated is passed where a failed HTTP transfer is wanted.
ScriptedReply Answer(const std::string& body, ScriptedReply::Framing framing = ScriptedReply::Framing::kLength) {
  ScriptedReply reply;
  reply.body = body;
  reply.framing = framing;
  return reply;
}

// The one answer shape that starts an archive in
// OnlyAnIntegerCodeZeroWithAnIntegerUploadOneStartsAnArchive.
const char kYes[] = R"({"code":0,"res":{"upload":1}})";

class LogUploaderTest : public ::testing::Test {
 protected:
  // The default permission string lets the FTP account store files; LogUploaderFailureTest passes
  // "elr" so STOR is refused.
  explicit LogUploaderTest(FtpFaults faults = FtpFaults(), const char* permissions = "elradfmwMT")
      : m_ftp({FtpAccount{kFtpUser, kFtpPassword, permissions}}, faults) {
    test_support::ClearProxyEnvironment();
    // Points the log-upload check at the loopback server. The %s receives the encoded account
    // string, as the first test's request target shows.
    m_folder.WriteFile("test.ini", "[url]\nlog-upload=" + m_server.Url("/trigger?account=%s") + "\n");
    {
      // The scope makes the executable sit in the folder as "Client", so LoadUrlOverrides finds
      // test.ini beside it; the inner block ends the scope once the overrides are loaded.
      win32::testing::ExecutablePathScope exe(m_folder.WPath("Client"));
      LoadUrlOverrides();
    }
    for (const auto& [name, bytes] : LogFiles()) m_home.WriteFile("Kestrel/ZEL/log/" + name, bytes);
    // A file in a sub-folder, which must be left out of the archive; the first test's expected
    // entries do not include it.
    m_home.WriteFile("Kestrel/ZEL/log/old/skipped.log", "a sub-folder is not zipped");
    // The length drops the literal's terminating NUL, and each char is widened on its own, which
    // is enough for this ASCII ticket.
    m_context->SetLoginInfo(nullptr, 42, 9, std::wstring(kTicket, kTicket + sizeof kTicket - 1));
  }
  ~LogUploaderTest() override {
    // Releases any zip thread still held, so the destruction test cannot leave one blocked. It
    // then drops the context singleton and reloads the URL overrides, now outside the
    // executable-path scope.
    CLogUploader::ReleaseZipThreads();
    CMainContext::DeleteInstance();
    LoadUrlOverrides();
  }
  void SetUp() override {
    // Both Init and Create must report 1. The client is stored in the context before the uploader
    // exists, and the FTP URL carries the encoded credentials and the /logs folder.
    ASSERT_EQ(m_http->Init(), 1);
    ASSERT_EQ(m_dispatcher->Create(), 1);
    m_context->m_pHttpClient = m_http.get();
    m_uploader = std::make_unique<CLogUploader>(m_dispatcher.get(), m_ftp.Url(std::string(kFtpUser) + ":" +
                                                                                  kFtpPasswordInUrl, "/logs"));
  }
  void TearDown() override {
    // Destroys the uploader first, then the HTTP client. The context's client pointer is cleared
    // right after so it never points at freed memory, and the dispatcher goes last; every thread
    // started by the test must then end within kWaitMs.
    m_uploader.reset();
    m_http.reset();
    m_context->m_pHttpClient = nullptr;
    m_dispatcher.reset();
    EXPECT_TRUE(win32::testing::WaitForStartedThreads(kWaitMs));
    win32::testing::ResetWindowing();
  }

  std::string Data(const std::string& relative) const { return m_home.Path("Kestrel/ZEL/" + relative); }
  std::string ServerFile(const std::string& name) const {
    // Uploads land in a per-day folder under /logs, named for the day of the check.
    return m_ftp.root() + "/logs/2018-11-15/" + name + ".zip";
  }

  size_t Count(const std::string& prefix, google::LogSeverity severity = google::GLOG_INFO) const {
    return m_log.Find(severity, prefix).size();
  }
  // Pumps until that many records start with prefix (bounded).
  bool PumpUntilRecords(const std::string& prefix, size_t n) {
    return win32::testing::PumpUntil([&] { return Count(prefix) >= n; }, kWaitMs);
  }
  // Ten minutes pass: timer 7 asks the service, whose answer is pumped in.
  void Tick() {
    // Counts are read before time moves, so "one more" means one more than before this tick.
    const size_t answers = Count("response:");
    const size_t requests = m_server.Requests().size();
    win32::testing::AdvanceTime(TIMER_LOG_UPLOAD_CHECK_PERIOD_MS);
    // If no request has arrived and none comes within two seconds, for example when logged out,
    // the tick returns without pumping instead of failing.
    if (m_server.Requests().size() == requests && !m_server.WaitForRequests(requests + 1, 2000)) return;
    EXPECT_TRUE(PumpUntilRecords("response:", answers + 1));
  }
  // The check says yes; the archive is made and its upload has ended.
  void UploadOnce() {
    // Each round logs two "response:" records: one for the check and one for the FTP upload. For
    // example, the second call starts at uploads = 1 and waits until 4 records exist.
    m_server.AnswerOthers(Answer(kYes));
    const size_t uploads = Count("[UPLOAD LOG] start ftp upload: ");
    Tick();
    ASSERT_TRUE(PumpUntilRecords("[UPLOAD LOG] start ftp upload: ", uploads + 1));
    ASSERT_TRUE(PumpUntilRecords("response:", 2 * (uploads + 1)));
  }

  win32::testing::TimeZoneScope m_zone{"UTC0"};
  win32::testing::ManualClockScope m_clock{kStartWallTime};
  win32::testing::TempDir m_home;
  win32::testing::EnvScope m_dataHome{"XDG_DATA_HOME", m_home.path().c_str()};
  win32::testing::TempDir m_folder;
  test_support::LoopbackHttpServer m_server;
  LoopbackFtpServer m_ftp;
  LogCapture m_log;
  CMainContext* m_context = CMainContext::GetInstance();
  std::unique_ptr<CHttpClient> m_http = std::make_unique<CHttpClient>();
  std::unique_ptr<CMessageDispatcher> m_dispatcher = std::make_unique<CMessageDispatcher>();
  std::unique_ptr<CLogUploader> m_uploader;
};

TEST_F(LogUploaderTest, TheArchiveOfTheLogFolderReachesTheDaysFolder) {
  UploadOnce();
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The account joins uid, unit id and ticket with commas, and the whole string is encoded, so the
  // comma becomes %2C and the ticket appears in its encoded form.
  EXPECT_EQ(requests[0].target, std::string("/trigger?account=ZEL_UID_42%2CZEL_UNITID_9%2CZEL_TICKET_") + kTicketEncoded);

  // The archive holds one directory entry (empty content) named like the archive, plus each
  // top-level log file under it with identical bytes.
  std::map<std::string, std::string> expected = {{std::string(kFirstName) + "/", ""}};
  for (const auto& [name, bytes] : LogFiles()) expected[std::string(kFirstName) + "/" + name] = bytes;
  EXPECT_EQ(test_support::ReadZipEntries(ServerFile(kFirstName)), expected);
  const auto success = m_log.Find(google::GLOG_INFO, "[UPLOAD LOG] Upload log success: ");
  ASSERT_EQ(success.size(), 1u);
  EXPECT_EQ(success[0].file, "LogUploader.cpp");
  // The number after the prefix is 0 for the first archive and 1 for the second, as
  // TwoYesAnswersTenMinutesApartGiveTwoArchives expects.
  EXPECT_EQ(Count("[UPLOAD LOG 42] start copy and zip: 0"), 1u);
  // The local archive and the copy are gone; the live folder stays.
  EXPECT_FALSE(fs::exists(Data(std::string(kFirstName) + ".zip")));
  EXPECT_FALSE(fs::exists(Data(kFirstName)));
  EXPECT_TRUE(fs::exists(Data("log/ZEL.host.log")));
  EXPECT_EQ(m_ftp.UploadCommands(), std::vector<std::string>{"STOR"});
}

TEST_F(LogUploaderTest, OnlyAnIntegerCodeZeroWithAnIntegerUploadOneStartsAnArchive) {
  struct {
    const char* label;
    ScriptedReply reply;
    bool archive;
  } cases[] = {
      {"yes", Answer(kYes), true},
      {"upload_0", Answer(R"({"code":0,"res":{"upload":0}})"), false},
      {"upload_true", Answer(R"({"code":0,"res":{"upload":true}})"), false},
      {"upload_text", Answer(R"({"code":0,"res":{"upload":"1"}})"), false},
      {"upload_real", Answer(R"({"code":0,"res":{"upload":1.0}})"), false},
      {"code_text", Answer(R"({"code":"0","res":{"upload":1}})"), false},
      {"res_missing", Answer(R"({"code":0,"upload":1})"), false},
      {"res_array", Answer(R"({"code":0,"res":[1]})"), false},
      {"res_text", Answer(R"({"code":0,"res":"upload"})"), false},
      {"root_array", Answer(R"([{"code":0,"res":{"upload":1}}])"), false},
      {"not_json", Answer("<html>upload</html>"), false},
      {"failed_transfer", Answer(kYes, ScriptedReply::Framing::kTruncated), false},
  };
  size_t archives = 0;
  // Every case runs on the same uploader and clock, so each Tick is another ten minutes and each
  // case must leave no zip thread or message behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    m_server.AnswerOthers(c.reply);
    Tick();
    if (c.archive) {
      ++archives;
      ASSERT_TRUE(PumpUntilRecords("[UPLOAD LOG] Upload log success: ", archives));
    }
    // Waiting for threads and pumping to idle before counting makes sure that an archive started
    // by a "no" case would be counted.
    ASSERT_TRUE(win32::testing::WaitForStartedThreads(kWaitMs));
    win32::testing::PumpUntilIdle();
    EXPECT_EQ(Count("[UPLOAD LOG 42] start copy and zip: "), archives);
  }
  // Each tick sends exactly one check, whatever the previous answer was.
  EXPECT_EQ(m_server.Requests().size(), std::size(cases));
  EXPECT_EQ(m_ftp.UploadCommands().size(), archives);
}

TEST_F(LogUploaderTest, NotLoggedInAsksNothing) {
  // An empty ticket counts as logged out: neither the timer passing twice nor a direct StartUpload
  // sends a request or writes an upload record.
  m_context->SetLoginInfo(nullptr, 42, 9, CefString());
  m_server.AnswerOthers(Answer(kYes));
  win32::testing::AdvanceTime(2 * TIMER_LOG_UPLOAD_CHECK_PERIOD_MS);
  m_uploader->StartUpload();
  EXPECT_FALSE(m_server.WaitForRequests(1, 500));
  EXPECT_EQ(Count("[UPLOAD LOG"), 0u);
}

TEST_F(LogUploaderTest, TwoYesAnswersTenMinutesApartGiveTwoArchives) {
  UploadOnce();
  UploadOnce();
  EXPECT_EQ(Count("[UPLOAD LOG] Upload log success: "), 2u);
  EXPECT_TRUE(fs::exists(ServerFile(kFirstName)));
  // The second archive's name is the first one's with the time ten minutes on.
  EXPECT_TRUE(fs::exists(ServerFile("log_20181115_094005_ZEL_UID_42")));
  EXPECT_EQ(Count("[UPLOAD LOG 42] start copy and zip: 1"), 1u);
}

// "log" is a plain file, so GetDataSubDir cannot make the folder.
TEST_F(LogUploaderTest, WithoutALogFolderNothingIsUploaded) {
  fs::remove_all(Data("log"));
  // A plain file where the folder should be makes the folder check fail.
  m_home.WriteFile("Kestrel/ZEL/log", "not a folder");
  m_server.AnswerOthers(Answer(kYes));
  Tick();
  win32::testing::PumpUntilIdle();
  const auto errors = m_log.Find(google::GLOG_ERROR, "[UPLOAD LOG] ");
  ASSERT_EQ(errors.size(), 1u);
  // The error is the fixed message followed by the full path of the log folder.
  EXPECT_EQ(errors[0].message, "[UPLOAD LOG] 上传文件夹不存在:" + Data("log"));
  EXPECT_EQ(Count("[UPLOAD LOG 42] start copy and zip: "), 0u);
  EXPECT_TRUE(m_ftp.UploadCommands().empty());
}

// A broken copy leaves no copy folder; the upload without an archive fails.
TEST_F(LogUploaderTest, AFailedCopyLeavesNothingAndTheUploadFails) {
  // With copying broken, the upload is still started. Its response record carries code 2 and
  // elapse -1, and neither the copy folder nor a local archive is left.
  win32::testing::CopyFailureScope failure(2);
  m_server.AnswerOthers(Answer(kYes));
  Tick();
  ASSERT_TRUE(PumpUntilRecords("[UPLOAD LOG] start ftp upload: ", 1));
  ASSERT_TRUE(PumpUntilRecords("response:", 2));
  const auto responses = m_log.Find(google::GLOG_INFO, "response:");
  EXPECT_NE(responses.back().message.find("\n\tcode: 2\n\telapse: -1"), std::string::npos) << responses.back().message;
  EXPECT_FALSE(fs::exists(Data(kFirstName)));
  EXPECT_FALSE(fs::exists(Data(std::string(kFirstName) + ".zip")));
  EXPECT_EQ(Count("[UPLOAD LOG] Upload log success: "), 0u);
  EXPECT_TRUE(m_ftp.UploadCommands().empty());
}

// Destroyed while its zip thread is held before the zip or between two
// entries: the thread ends, leaves nothing behind, and nothing is sent.
TEST_F(LogUploaderTest, DestructionStopsTheZipThreadAndLeavesNothing) {
  const struct {
    LogZipStep step;
    // The second case's archive is ten minutes on because the first case's Tick already advanced
    // the clock.
    const char* name;  // the archive's, ten minutes apart
    const char* held;  // what exists while the thread is held
  } cases[] = {
      {LogZipStep::kBeforeZip, kFirstName, kFirstName},
      {LogZipStep::kBetweenEntries, "log_20181115_094005_ZEL_UID_42", "log_20181115_094005_ZEL_UID_42.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case destroys the uploader, so it is rebuilt. Port 1 is used since nothing may be
    // uploaded in these cases anyway.
    if (!m_uploader) m_uploader = std::make_unique<CLogUploader>(m_dispatcher.get(), "ftp://127.0.0.1:1/logs");
    CLogUploader::HoldZipThreadsAt(c.step);
    m_server.AnswerOthers(Answer(kYes));
    Tick();
    ASSERT_TRUE(CLogUploader::WaitUntilZipThreadHeld(kWaitMs));
    // Held before the zip, only the copy folder exists; held between entries, the partly written
    // .zip exists.
    EXPECT_TRUE(fs::exists(Data(c.held)));
    m_uploader.reset();
    // The release comes after the reset, so the held thread resumes only once its uploader is
    // gone.
    CLogUploader::ReleaseZipThreads();
    EXPECT_TRUE(win32::testing::WaitForStartedThreads(kWaitMs));
    win32::testing::PumpUntilIdle();
    EXPECT_EQ(Count("[UPLOAD LOG] start ftp upload: "), 0u);
    // rfind(prefix, 0) is a prefix test: no entry in the data folder may start with "log_",
    // neither a copy folder nor an archive.
    for (const auto& entry : fs::directory_iterator(Data("")))
      EXPECT_EQ(entry.path().filename().string().rfind("log_", 0), std::string::npos) << entry.path();
  }
  EXPECT_TRUE(m_ftp.UploadCommands().empty());
}

// An upload under way when the uploader goes ends without a callback.
TEST_F(LogUploaderTest, AnUploadUnderWayAtDestructionEndsWithoutCallback) {
  m_server.AnswerOthers(Answer(kYes));
  Tick();
  ASSERT_TRUE(PumpUntilRecords("[UPLOAD LOG] start ftp upload: ", 1));
  m_uploader.reset();
  EXPECT_TRUE(win32::testing::WaitForStartedThreads(kWaitMs));
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(Count("[UPLOAD LOG] Upload log success: "), 0u);
}

class LogUploaderResumeTest : public LogUploaderTest {
 protected:
  static FtpFaults CutFirst() {
    FtpFaults faults;
    // Only the first STOR is cut, after 100000 bytes.
    faults.cut_first_stor_after = 100000;
    return faults;
  }
  LogUploaderResumeTest() : LogUploaderTest(CutFirst()) {}
};

// The first STOR is cut; the append completes the server's copy.
TEST_F(LogUploaderResumeTest, ACutUploadIsResumedByteIdentical) {
  m_server.AnswerOthers(Answer(kYes));
  Tick();
  // The zip thread has ended; its message waits in the queue.
  ASSERT_TRUE(win32::testing::WaitForStartedThreads(kWaitMs));
  // Read before pumping: the zip thread has finished writing, and the upload has not yet started,
  // since its message is still queued.
  const std::string archive = test_support::ReadFileBytes(Data(std::string(kFirstName) + ".zip"));
  ASSERT_GT(archive.size(), 100000u);
  ASSERT_TRUE(PumpUntilRecords("[UPLOAD LOG] start ftp upload: ", 1));
  ASSERT_TRUE(PumpUntilRecords("response:", 2));
  EXPECT_TRUE(test_support::ReadFileBytes(ServerFile(kFirstName)) == archive);
  // One STOR that was cut, then one APPE that sends the rest.
  EXPECT_EQ(m_ftp.UploadCommands(), (std::vector<std::string>{"STOR", "APPE"}));
  EXPECT_EQ(Count("[UPLOAD LOG] Upload log success: "), 1u);
  EXPECT_FALSE(fs::exists(Data(std::string(kFirstName) + ".zip")));
}

class LogUploaderFailureTest : public LogUploaderTest, public ::testing::WithParamInterface<int> {
 protected:
  static FtpFaults CutEvery() {
    FtpFaults faults;
    faults.cut_first_stor_after = 100000;
    faults.cut_every_stor = true;
    return faults;
  }
  LogUploaderFailureTest()
      : LogUploaderTest(GetParam() == 0 ? CutEvery() : FtpFaults(), GetParam() == 0 ? "elradfmwMT" : "elr") {}
};

// Cut on every attempt, or STOR refused: failure, and the archive stays.
TEST_P(LogUploaderFailureTest, AFailedUploadKeepsTheArchive) {
  m_server.AnswerOthers(Answer(kYes));
  Tick();
  ASSERT_TRUE(PumpUntilRecords("[UPLOAD LOG] start ftp upload: ", 1));
  ASSERT_TRUE(PumpUntilRecords("response:", 2));
  EXPECT_EQ(Count("[UPLOAD LOG] Upload log success: "), 0u);
  EXPECT_TRUE(fs::exists(Data(std::string(kFirstName) + ".zip")));
  EXPECT_FALSE(fs::exists(Data(kFirstName)));
  if (GetParam() == 0) {
    // Only the cut case checks commands: the first cut STOR is followed by two APPE attempts
    // before the upload is reported as failed.
    EXPECT_EQ(m_ftp.UploadCommands(), (std::vector<std::string>{"STOR", "APPE", "APPE"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, LogUploaderFailureTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives the two instances readable names instead of 0 and 1.
                           return info.param == 0 ? std::string("cut_every_attempt") : std::string("stor_refused");
                         });

}  // namespace
