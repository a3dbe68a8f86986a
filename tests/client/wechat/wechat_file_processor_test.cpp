// The whole road of a file: the page downloads it through a real window's
// downloader, the real HTTP client signs and uploads it at a loopback store,
// and the owner hears of it once, under the download id.
#include "wechat/WechatFileProcessor.h"

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "browser_window_fixture.h"
#include "file_store_replies.h"
#include "support/loopback_service_fixture.h"
#include "win32/testing/clock_driver.h"

namespace {

using file_store_test::kSignPath;
using file_store_test::kStorePath;
using file_store_test::kTicket;
using file_store_test::SignatureAnswer;
using test_support::Reply;
using test_support::ScriptedReply;

::testing::Environment* const kSecretWatch =
    ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch({kTicket, "F1leT1cket%2B"}));

// kPic is both the address given to AddFile and the address the page downloads, which is how the
// two are matched; kAccess is what the store answer returns and a successful report carries.
const char kPic[] = "https://wx.example/cgi-bin/getmsgimg?MsgID=1";
const char kAccess[] = "https://cdn.example/f/1.jpg";

// One OnFileProcessed call turned into std::string fields, so whole vectors of reports compare
// with EXPECT_EQ and PrintTo makes a mismatch readable.
struct FileReport {
  int id;
  bool success;
  std::string address;
  std::string path;
  bool operator==(const FileReport& o) const {
    return id == o.id && success == o.success && address == o.address && path == o.path;
  }
  friend void PrintTo(const FileReport& r, std::ostream* os) {
    *os << r.id << " " << r.success << " \"" << r.address << "\" \"" << r.path << "\"";
  }
};

// Keeps every report in call order, so a duplicate report or a wrong order shows as a vector
// mismatch.
class RecordingOwner : public IWechatFileOwner {
 public:
  void OnFileProcessed(int32_t id, bool success, const CefString& address, const CefString& path) override {
    reports.push_back({id, success, address.ToString(), path.ToString()});
  }
  std::vector<FileReport> reports;
};

// A real browser window supplies the downloader; the loopback service "file-upload", set up with
// the sign template and the ticket, answers the signature and store requests.
class FileProcessorTest : public browser_window_test::BrowserWindowTest, protected client_test::LoopbackService {
 protected:
  FileProcessorTest() : LoopbackService("file-upload", file_store_test::SignTemplate(), kTicket) {}

  // The client has to be started before its pointer is placed in the main context. The window is
  // created with forward_downloads set, and pumping until idle lets creation finish before any
  // test starts a download.
  void SetUp() override {
    BrowserWindowTest::SetUp();
    ASSERT_TRUE(StartClient());
    CMainContext::GetInstance()->m_pHttpClient = m_http.get();
    cef::testing::SetDownloadFolder(dir_.Path("downloads"));
    std::filesystem::create_directories(dir_.Path("data/Kestrel/ZEL/Image"));
    window_ = NewWindow();
    window_->forward_downloads = true;
    window_->Create(nullptr, CefRect(0, 0, 10, 10), CefBrowserSettings(), "https://wx.example/");
    cef::testing::PumpUntilIdle();
  }
  // The processor goes first, while the client and the window's downloader it points at still
  // exist.
  void TearDown() override {
    processor_.reset();
    StopClient();
    BrowserWindowTest::TearDown();
  }

  CBrowserFileDownloader* downloader() { return window_->GetDownloader(); }
  // A null client passes no client of its own, yet the first test still sees both requests reach
  // m_server through the client SetUp placed in the main context.
  CWechatFileProcessor& MakeProcessor(IAsyncHttpClient* client = nullptr) {
    processor_ = std::make_unique<CWechatFileProcessor>(&owner_, downloader(), client);
    return *processor_;
  }
  // The page downloads the address; the item's id.
  uint32 PageDownload(const std::string& url, const std::string& bytes, const std::string& name = "pic.jpg",
                      bool hold = false) {
    // With hold true the download starts but does not finish until cef::testing::FinishDownload;
    // pumping lets the downloader see the start, and also the completion when not held.
    const uint32 item = cef::testing::StartDownload(window_->GetBrowser()->GetIdentifier(), url, bytes, name, hold);
    cef::testing::PumpUntilIdle();
    return item;
  }
  // The path the download wrote to disk, which a report must carry back.
  static std::string SavedPath(uint32 item) { return cef::testing::Download(item)->full_path; }
  // Waits up to 30000 ms for at least n reports; false on timeout lets ASSERT_TRUE stop the test.
  bool PumpUntilReported(size_t n) {
    return win32::testing::PumpUntil([&] { return owner_.reports.size() >= n; }, 30000);
  }
  // A finished file must be gone from all three places it can sit: the processor's tasks, its
  // uploader's tasks and the window downloader's tasks.
  void ExpectNoTasks() {
    EXPECT_TRUE(processor_->GetTasks().empty());
    EXPECT_EQ(processor_->GetUploader().TaskCount(), 0u);
    EXPECT_TRUE(downloader()->GetTasks().empty());
  }

  browser_window_test::TestWindow* window_ = nullptr;
  RecordingOwner owner_;
  // A std::list keeps each LimitedClient at a fixed address while later cases add more; each
  // processor holds a pointer to its client.
  std::list<client_test::LimitedClient> clients_;
  std::unique_ptr<CWechatFileProcessor> processor_;
};

TEST_F(FileProcessorTest, APictureIsDownloadedSignedUploadedAndReportedUnderItsDownloadId) {
  const std::string sig = "a+b/c=d&e";
  m_server.Answer(kSignPath, Reply(200, SignatureAnswer(sig, m_server.Url(kStorePath))));
  m_server.Answer(kStorePath, Reply(200, std::string(R"({"code":0,"data":{"access_url":")") + kAccess + "\"}}"));
  const std::string bytes = test_support::PatternBytes(30000);
  test_support::LogCapture log;

  CWechatFileProcessor& processor = MakeProcessor();
  // The returned id is the download id; the task has no upload id until the page's download
  // completes.
  const int id = processor.AddFile(kPic);
  ASSERT_NE(id, 0);
  ASSERT_EQ(processor.GetTasks().size(), 1u);
  EXPECT_EQ(processor.GetTasks().front().downloadId, id);
  EXPECT_EQ(processor.GetTasks().front().uploadId, 0);

  // The saved name "a.b.jpg" gives the suffix "jpg" checked in the query below.
  const uint32 item = PageDownload(kPic, bytes, "a.b.jpg");
  ASSERT_EQ(processor.GetTasks().size(), 1u);
  // Once the download is complete the same task carries a nonzero upload id: the upload started
  // while the completion was pumped.
  EXPECT_NE(processor.GetTasks().front().uploadId, 0);
  ASSERT_TRUE(PumpUntilReported(1));
  win32::testing::PumpUntilIdle();

  // The success report carries the download id, the store's access URL and the path the download
  // saved to.
  EXPECT_EQ(owner_.reports, (std::vector<FileReport>{{id, true, kAccess, SavedPath(item)}}));
  ExpectNoTasks();
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  const std::vector<std::pair<std::string, std::string>> query = {
      {"uid", "7"},      {"tuid", "7"},     {"unit_id", "9"}, {"ticket", kTicket},
      {"suffix", "jpg"}, {"bucket", "zel"}, {"dir", "img"}};
  EXPECT_EQ(test_support::DecodeQuery(requests[0].target), query);
  EXPECT_EQ(requests[1].method, "POST");
  // The signature is appended byte for byte, with '+', '/', '=' and '&' left as they are.
  EXPECT_EQ(requests[1].target, std::string(kStorePath) + "?sign=" + sig);
  const std::vector<test_support::FormPart> parts = test_support::SplitMultipart(requests[1]);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_TRUE(parts[1].content == bytes) << "the file's bytes differ";
  // The ticket is sent in the query but must appear in no log line.
  EXPECT_EQ(log.AllText().find(kTicket), std::string::npos);
}

// allowed caps the requests the LimitedClient lets start; requests is how many reach the server in
// that case.
struct FailureCase {
  const char* label;
  ScriptedReply sign;    // the signature answer
  ScriptedReply store;   // the upload answer
  int allowed;           // requests the client may start
  size_t requests;       // requests that reach the server
  bool emptyPath = false;  // the download ends without a file
};

TEST_F(FileProcessorTest, EveryFailureIsReportedOnceUnderTheDownloadIdAndLeavesNoTask) {
  const std::string store = m_server.Url(kStorePath);
  const std::string good = SignatureAnswer("s1", store);
  const ScriptedReply uploaded = Reply(200, std::string(R"({"code":0,"data":{"access_url":")") + kAccess + "\"}}");
  const FailureCase cases[] = {
      {"empty download path", Reply(200, good), uploaded, 9, 0, true},
      {"transfer failure", Reply(200, good, ScriptedReply::Framing::kTruncated), uploaded, 9, 1},
      {"body not JSON", Reply(200, "<html>busy</html>"), uploaded, 9, 1},
      {"error_code 3", Reply(200, R"({"error_code":3,"sig":"s","url":")" + store + R"(","show_url":"x"})"), uploaded,
       9, 1},
      {"error_code \"0\"", Reply(200, R"({"error_code":"0","sig":"s","url":")" + store + R"(","show_url":"x"})"),
       uploaded, 9, 1},
      {"error_code missing", Reply(200, R"({"sig":"s","url":")" + store + R"(","show_url":"x"})"), uploaded, 9, 1},
      {"sig missing", Reply(200, R"({"error_code":0,"url":")" + store + R"(","show_url":"x"})"), uploaded, 9, 1},
      {"url missing", Reply(200, R"({"error_code":0,"sig":"s","show_url":"x"})"), uploaded, 9, 1},
      {"show_url missing", Reply(200, R"({"error_code":0,"sig":"s","url":")" + store + R"("})"), uploaded, 9, 1},
      {"multipart cannot start", Reply(200, good), uploaded, 1, 1},
      {"signature GET cannot start", Reply(200, good), uploaded, 0, 0},
      {"access_url empty", Reply(200, good), Reply(200, R"({"code":0,"data":{"access_url":""}})"), 9, 2},
      {"access_url missing", Reply(200, good), Reply(200, R"({"code":0,"data":{}})"), 9, 2},
      {"code 1", Reply(200, good), Reply(200, R"({"code":1,"data":{"access_url":"https://cdn.example/1"}})"), 9, 2},
  };
  // m_server keeps every request across cases, so seen is the running total and n makes each
  // address unique.
  size_t seen = 0;
  int n = 0;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    owner_.reports.clear();
    m_server.Answer(kSignPath, c.sign);
    m_server.Answer(kStorePath, c.store);
    CWechatFileProcessor& processor = MakeProcessor(&clients_.emplace_back(*m_http, c.allowed));
    // A distinct address per case, for example kPic plus "&case=3" in the third, keeps an earlier
    // case's download from matching this one.
    const std::string address = kPic + std::string("&case=") + std::to_string(++n);
    const int id = processor.AddFile(address);
    ASSERT_NE(id, 0);

    std::string path;
    if (c.emptyPath) {
      // Completing with an empty path bypasses the page entirely, so no request is made and the
      // expected report's path stays empty.
      downloader()->Complete(address, 0, CefString());
    } else {
      path = SavedPath(PageDownload(address, "png bytes", "p.png"));
    }
    ASSERT_TRUE(PumpUntilReported(1));
    // Waiting for this case's requests before counting keeps late traffic from being credited to
    // the next case.
    ASSERT_TRUE(m_server.WaitForRequests(seen + c.requests, 10000));
    win32::testing::PumpUntilIdle();
    seen = m_server.Requests().size();
    // Every failure reports success false with an empty address but still passes on the download's
    // path.
    EXPECT_EQ(owner_.reports, (std::vector<FileReport>{{id, false, "", path}}));
    ExpectNoTasks();
    processor_.reset();
  }
  // The total is 15: nine cases make one request, three make two, and two make none.
  EXPECT_EQ(seen, 1 + 1 + 3 + 3 + 1 + 3 * 2u);
}

// A page that never completes a download: reported failed at the deadline,
// once; the download's late end changes nothing.
TEST_F(FileProcessorTest, ADownloadNotCompletedInFiveMinutesIsReportedFailedOnce) {
  CWechatFileProcessor& processor = MakeProcessor();
  // started has a page download that is held open; never, added below, gets no page download at
  // all.
  const int started = processor.AddFile(kPic);
  const uint32 item = PageDownload(kPic, "late", "pic.jpg", true);
  // never is added 100 ms later, so its deadline falls 100 ms after started's.
  win32::testing::AdvanceTime(100);
  const int never = processor.AddFile("https://wx.example/never");

  // One millisecond short of started's deadline neither task has expired, and both are still held.
  win32::testing::AdvanceTime(MEDIA_DOWNLOAD_TIMEOUT_MS - 101);
  processor.ExpireStalled();
  EXPECT_TRUE(owner_.reports.empty());
  EXPECT_EQ(processor.GetTasks().size(), 2u);

  win32::testing::AdvanceTime(1);
  // The second call at the same time must not report started again.
  processor.ExpireStalled();
  processor.ExpireStalled();
  EXPECT_EQ(owner_.reports, (std::vector<FileReport>{{started, false, "", ""}}));
  win32::testing::AdvanceTime(100);
  processor.ExpireStalled();
  EXPECT_EQ(owner_.reports, (std::vector<FileReport>{{started, false, "", ""}, {never, false, "", ""}}));
  ExpectNoTasks();

  // The held download ends after its task expired; it must produce neither a report nor a request.
  cef::testing::FinishDownload(item);
  cef::testing::PumpUntilIdle();
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(owner_.reports.size(), 2u);
  EXPECT_TRUE(m_server.Requests().empty());
}

// An expired request the page never started must not take the next download
// of the same address.
TEST_F(FileProcessorTest, AfterAnExpiredRequestTheSameAddressDownloadsAgain) {
  m_server.Answer(kSignPath, Reply(200, SignatureAnswer("s", m_server.Url(kStorePath))));
  m_server.Answer(kStorePath, Reply(200, std::string(R"({"code":0,"data":{"access_url":")") + kAccess + "\"}}"));
  CWechatFileProcessor& processor = MakeProcessor();
  const int expired = processor.AddFile(kPic);
  // This expires a task whose page download never began.
  win32::testing::AdvanceTime(MEDIA_DOWNLOAD_TIMEOUT_MS);
  processor.ExpireStalled();
  // The new task gets its own id, and the next page download of kPic must go to it, not to the
  // expired one.
  const int again = processor.AddFile(kPic);
  const uint32 item = PageDownload(kPic, "bytes", "pic.jpg");
  ASSERT_TRUE(PumpUntilReported(2));
  EXPECT_EQ(owner_.reports,
            (std::vector<FileReport>{{expired, false, "", ""}, {again, true, kAccess, SavedPath(item)}}));
  ExpectNoTasks();
}

// Only the page's part is timed: an upload that takes long is not cut off.
TEST_F(FileProcessorTest, AnUploadUnderWayIsNotExpired) {
  // The stalled signature answer keeps the upload open indefinitely.
  ScriptedReply stall = Reply(200, "");
  stall.framing = ScriptedReply::Framing::kStall;
  m_server.Answer(kSignPath, stall);
  CWechatFileProcessor& processor = MakeProcessor();
  processor.AddFile(kPic);
  PageDownload(kPic, "bytes", "pic.jpg");
  ASSERT_TRUE(m_server.WaitForRequests(1, 10000));
  // Even twice the download timeout must not expire a task whose upload is under way.
  win32::testing::AdvanceTime(2 * MEDIA_DOWNLOAD_TIMEOUT_MS);
  processor.ExpireStalled();
  EXPECT_TRUE(owner_.reports.empty());
  EXPECT_EQ(processor.GetTasks().size(), 1u);
}

// Three tasks at once: one uploading, one with a held download and one with no download; the
// downloader holds the last two.
TEST_F(FileProcessorTest, DestroyedWithADownloadAndAnUploadInFlightItHearsNothing) {
  ScriptedReply stall = Reply(200, "");
  stall.framing = ScriptedReply::Framing::kStall;
  m_server.Answer(kSignPath, stall);
  CWechatFileProcessor& processor = MakeProcessor();
  processor.AddFile(kPic);
  PageDownload(kPic, "uploading", "pic.jpg");
  ASSERT_TRUE(m_server.WaitForRequests(1, 10000));
  processor.AddFile("https://wx.example/held");
  const uint32 held = PageDownload("https://wx.example/held", "held", "held.jpg", true);
  processor.AddFile("https://wx.example/never");
  ASSERT_EQ(downloader()->GetTasks().size(), 2u);

  // Destroying the processor must also clear its pending entries from the shared downloader.
  processor_.reset();
  EXPECT_TRUE(downloader()->GetTasks().empty());
  // A download finishing after destruction must reach no one.
  cef::testing::FinishDownload(held);
  cef::testing::PumpUntilIdle();
  // The server sees the stalled signature connection closed, so the upload request was dropped as
  // well.
  ASSERT_TRUE(m_server.WaitForClientsGone(1, 10000));
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(owner_.reports.empty());
}

}  // namespace
