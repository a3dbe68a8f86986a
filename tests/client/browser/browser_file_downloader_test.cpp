// Downloads through the page: ids, the request to the page, the target
// names, which task a completion reports, and the whole road to the file.
#include "browser/BrowserFileDownloader.h"

#include <filesystem>

#include "browser_window_fixture.h"
#include "include/cef_app.h"

namespace browser_window_test {
namespace {

// The address requested in most tests; the download folder gives its files the stem kPicHash.
const char kPic[] = "https://wx.example/pic?id=7";
// The file name, without extension, that MakeTargetPath is expected to give kPic.
const std::string kPicHash = "dce2ce02db13a49c2656b2d84d36dae2";

// One OnDownloadComplete call. operator== and PrintTo let gtest compare vectors of reports and
// print them when they differ.
struct Report {
  int id;
  std::string address;
  std::string path;
  bool operator==(const Report& o) const { return id == o.id && address == o.address && path == o.path; }
  friend void PrintTo(const Report& r, std::ostream* os) { *os << r.id << " " << r.address << " " << r.path; }
};

class RecordingRequester : public CBrowserFileDownloader::Delegate {
 public:
  void OnDownloadComplete(int id, const CefString& address, const CefString& path) override {
    reports.push_back({id, address.ToString(), path.ToString()});
  }
  std::vector<Report> reports;
};

// Logs the page events its render process receives.
class RenderApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    received.push_back(message->GetName().ToString() + " " + std::to_string(arguments->GetSize()) + " " +
                       arguments->GetString(0).ToString());
    return true;
  }
  std::vector<std::string> received;
  IMPLEMENT_REFCOUNTING(RenderApp);
};

class DownloaderTest : public BrowserWindowTest {
 protected:
  void SetUp() override {
    BrowserWindowTest::SetUp();
    render_ = new RenderApp();
    // The render app is set before any window opens, so it receives every page message the tests
    // send.
    cef::testing::SetRenderProcessApp(render_);
    cef::testing::SetDownloadFolder(dir_.Path("downloads"));
    std::filesystem::create_directories(ImageDir());
  }

  // The folder that every expected target path sits in.
  std::string ImageDir() const { return dir_.Path("data/Kestrel/ZEL/Image"); }
  TestWindow* OpenWechat() {
    TestWindow* window = NewWindow();
    window->forward_downloads = true;
    window->Create(nullptr, CefRect(0, 0, 10, 10), CefBrowserSettings(), "https://wx.example/");
    // Pumps until the browser exists, so that GetBrowser is set before Download asks the page.
    cef::testing::PumpUntilIdle();
    return window;
  }
  // The page downloads the address.
  uint32 PageDownload(CBrowserWindow* window, const std::string& url, const std::string& bytes,
                      const std::string& name = "pic.jpg", bool hold = false) {
    // With hold true, the item stays in progress until the test calls FinishDownload or
    // InterruptDownload.
    const uint32 id =
        cef::testing::StartDownload(window->GetBrowser()->GetIdentifier(), url, bytes, name, hold);
    cef::testing::PumpUntilIdle();
    return id;
  }

  CefRefPtr<RenderApp> render_;
  RecordingRequester requester_;
};

TEST_F(DownloaderTest, NothingStartsWithoutABrowserOrAnAddress) {
  CBrowserFileDownloader bare;
  // An id of 0 means nothing started. The same goes for an empty address, which sends no page
  // message and leaves no task.
  EXPECT_EQ(0, bare.Download(kPic, &requester_));
  TestWindow* window = OpenWechat();
  EXPECT_EQ(0, window->GetDownloader()->Download("", &requester_));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(render_->received.empty());
  EXPECT_TRUE(window->GetDownloader()->GetTasks().empty());
}

TEST_F(DownloaderTest, ThePageIsAskedAndIdsRunAcrossWindows) {
  TestWindow* a = OpenWechat();
  TestWindow* b = OpenWechat();
  const int first = a->GetDownloader()->Download(kPic, &requester_);
  const int second = b->GetDownloader()->Download(kPic, &requester_);
  const int third = a->GetDownloader()->Download("https://wx.example/other", &requester_);
  EXPECT_GT(first, 0);
  // Ids come from one counter shared by all windows: windows a, b, then a again get first, first +
  // 1 and first + 2.
  EXPECT_EQ(first + 1, second);
  EXPECT_EQ(first + 2, third);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"wechat:on:KSdownload 1 " + std::string(kPic),
                                      "wechat:on:KSdownload 1 " + std::string(kPic),
                                      "wechat:on:KSdownload 1 https://wx.example/other"}),
            render_->received);
}

TEST_F(DownloaderTest, TargetPaths) {
  struct Case {
    const char* name;
    std::string address;
    std::string suggested;
    std::vector<std::string> existing;
    std::string expected;  // below Image
  } cases[] = {
      {"jpg", kPic, "a.b.jpg", {}, kPicHash + ".jpg"},
      {"jpg taken", kPic, "x.jpg", {kPicHash + ".jpg"}, kPicHash + "_1.jpg"},
      {"jpg and _1 taken", kPic, "x.jpg", {kPicHash + ".jpg", kPicHash + "_1.jpg"}, kPicHash + "_2.jpg"},
      {"no extension", kPic, "file", {}, kPicHash},
      {"no extension taken", kPic, "file", {kPicHash}, kPicHash + "_1"},
      {"non-ASCII address", "https://wx.example/图片?a=1", "p.png", {}, "1ffed873174c1486f5baa93a81f36b4c.png"},
      {"separators", kPic, "x.jpg/../../etc", {}, kPicHash + "._etc"},
      {"backslashes", kPic, "a.b\\x", {}, kPicHash + ".b_x"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty Image folder that holds only its own existing files.
    std::filesystem::remove_all(ImageDir());
    std::filesystem::create_directories(ImageDir());
    for (const std::string& name : c.existing) dir_.WriteFile("data/Kestrel/ZEL/Image/" + name, "x");
    const std::string path = CBrowserFileDownloader::MakeTargetPath(c.address, c.suggested).ToString();
    EXPECT_EQ(ImageDir() + "/" + c.expected, path) << c.name;
    // Whatever the suggested name holds, the target stays directly inside Image.
    EXPECT_EQ(ImageDir(), std::filesystem::path(path).parent_path().string()) << c.name;
  }
  // With a data home that cannot be made, MakeTargetPath returns an empty CefString.
  win32::testing::EnvScope no_data("XDG_DATA_HOME", "/proc/no-data");
  EXPECT_EQ(CefString(), CBrowserFileDownloader::MakeTargetPath(kPic, "x.jpg"));
}

// From the page's bytes to the file under its MD5 name and the report.
TEST_F(DownloaderTest, EndToEnd) {
  TestWindow* window = OpenWechat();
  const int id = window->GetDownloader()->Download(kPic, &requester_);
  PageDownload(window, kPic, "JPEG BYTES");
  const std::string path = ImageDir() + "/" + kPicHash + ".jpg";
  EXPECT_EQ((std::vector<Report>{{id, kPic, path}}), requester_.reports);
  EXPECT_EQ("JPEG BYTES", win32::testing::ReadFileText(path));
  // A task that completes is removed from the downloader.
  EXPECT_TRUE(window->GetDownloader()->GetTasks().empty());
}

// Same address twice: each started download takes the next pending task and
// its completion reports that task.
TEST_F(DownloaderTest, TheSameAddressTwice) {
  TestWindow* window = OpenWechat();
  const int first = window->GetDownloader()->Download(kPic, &requester_);
  const int second = window->GetDownloader()->Download(kPic, &requester_);
  EXPECT_NE(first, second);
  const uint32 a = PageDownload(window, kPic, "A", "pic.jpg", true);
  const uint32 b = PageDownload(window, kPic, "B", "pic.jpg", true);
  // b finishes first and reports second, the task it took when it started, while a later reports
  // first.
  cef::testing::FinishDownload(b);
  cef::testing::PumpUntilIdle();
  cef::testing::FinishDownload(a);
  cef::testing::PumpUntilIdle();
  // Both were named before either file existed.
  const std::string path = ImageDir() + "/" + kPicHash + ".jpg";
  EXPECT_EQ((std::vector<Report>{{second, kPic, path}, {first, kPic, path}}), requester_.reports);
}

// A failed download keeps its task, which must not take the next download's
// completion of the same address.
TEST_F(DownloaderTest, AFailedDownloadThenAGoodOneReportsTheGoodOne) {
  TestWindow* window = OpenWechat();
  const int failed = window->GetDownloader()->Download(kPic, &requester_);
  const uint32 item = PageDownload(window, kPic, "A", "pic.jpg", true);
  cef::testing::InterruptDownload(item);
  cef::testing::PumpUntilIdle();
  // An interrupted download reports nothing, and its task stays pending.
  EXPECT_TRUE(requester_.reports.empty());
  const int good = window->GetDownloader()->Download(kPic, &requester_);
  PageDownload(window, kPic, "B");
  ASSERT_EQ(1u, requester_.reports.size());
  EXPECT_EQ(good, requester_.reports[0].id);
  // Only the failed task is left; the good download took the newer task and removed it.
  ASSERT_EQ(1u, window->GetDownloader()->GetTasks().size());
  EXPECT_EQ(failed, window->GetDownloader()->GetTasks().front().id);
}

// A download nobody asked for goes through the save dialog; its completion
// reports nothing.
TEST_F(DownloaderTest, AnUnrequestedDownloadOpensTheSaveDialog) {
  TestWindow* window = OpenWechat();
  const uint32 item = PageDownload(window, "https://wx.example/doc", "D", "doc.pdf");
  // A download that matches no pending task goes to the save dialog and is not placed in Image.
  EXPECT_EQ(cef::testing::DownloadState::kSaveDialog, cef::testing::Download(item)->state);
  cef::testing::AnswerSaveDialog(item, dir_.Path("doc.pdf"));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(cef::testing::DownloadState::kComplete, cef::testing::Download(item)->state);
  EXPECT_TRUE(requester_.reports.empty());
}

// A requester about to go drops its own tasks, pending or started; the
// others' stay and are reported.
TEST_F(DownloaderTest, CancelDelegateDropsOnlyThatRequestersTasks) {
  TestWindow* window = OpenWechat();
  RecordingRequester other;
  window->GetDownloader()->Download(kPic, &requester_);
  const uint32 started = PageDownload(window, kPic, "A", "pic.jpg", true);
  window->GetDownloader()->Download("https://wx.example/never", &requester_);
  const int kept = window->GetDownloader()->Download("https://wx.example/doc", &other);
  window->GetDownloader()->CancelDelegate(&requester_);
  // CancelDelegate removed both of requester_'s tasks, the started one and the one still pending.
  ASSERT_EQ(1u, window->GetDownloader()->GetTasks().size());
  EXPECT_EQ(kept, window->GetDownloader()->GetTasks().front().id);
  cef::testing::FinishDownload(started);
  cef::testing::PumpUntilIdle();
  PageDownload(window, "https://wx.example/doc", "D", "doc.pdf");
  EXPECT_TRUE(requester_.reports.empty());
  ASSERT_EQ(1u, other.reports.size());
  EXPECT_EQ(kept, other.reports[0].id);
}

// A cancelled request that the page never started does not take the next
// download of its address.
TEST_F(DownloaderTest, ACancelledRequestTakesNoLaterDownload) {
  TestWindow* window = OpenWechat();
  const int cancelled = window->GetDownloader()->Download(kPic, &requester_);
  const int next = window->GetDownloader()->Download(kPic, &requester_);
  window->GetDownloader()->Cancel(cancelled);
  // An id of 0 matches no task, so this call leaves the list unchanged.
  window->GetDownloader()->Cancel(0);
  PageDownload(window, kPic, "A");
  ASSERT_EQ(1u, requester_.reports.size());
  EXPECT_EQ(next, requester_.reports[0].id);
  EXPECT_TRUE(window->GetDownloader()->GetTasks().empty());
}

// The window's end frees its tasks without a word to their requesters.
TEST_F(DownloaderTest, ADestroyedWindowCallsNoRequester) {
  TestWindow* window = OpenWechat();
  window->GetDownloader()->Download(kPic, &requester_);
  const uint32 item = PageDownload(window, kPic, "A", "pic.jpg", true);
  EXPECT_TRUE(window->RequestClose());
  // The close is pumped through before the held item finishes, so its completion arrives after the
  // window has ended.
  cef::testing::PumpUntilIdle();
  cef::testing::FinishDownload(item);
  cef::testing::PumpUntilIdle();
  // The windows are freed before the check, so any late report would already have been recorded.
  windows_.clear();
  EXPECT_TRUE(requester_.reports.empty());
}

}  // namespace
}  // namespace browser_window_test
