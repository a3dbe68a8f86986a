// Downloads that pages start: the download handler's decision, the save
// dialog, the updates and the file written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cef/testing/cef_driver.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"
#include "win32/testing/temp_dir.h"

namespace {

using Log = std::vector<std::string>;
using cef::testing::DownloadState;

// Continues each download as told and logs what it hears.
class DownloadClient : public CefClient, public CefDownloadHandler {
 public:
  // log_ points at the fixture's Log and is not owned here. Every callback appends one line to it,
  // and the tests compare those lines exactly.
  explicit DownloadClient(Log* log) : log_(log) {}
  // Returning this makes one object both the client and its download handler, so the public fields
  // below steer every download of a browser created with this client.
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }

  void OnBeforeDownload(CefRefPtr<CefBrowser>,
                        CefRefPtr<CefDownloadItem> item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    log_->push_back("before " + suggested_name.ToString() + " " + item->GetURL().ToString() + " in progress " +
                    std::to_string(item->IsInProgress()) + " on UI " + std::to_string(CefCurrentlyOn(TID_UI)));
    // With kept_callback set, the callback is stored and nothing is decided, so a test can
    // continue it later, even from another thread; continue_download and path are ignored on this
    // branch.
    if (kept_callback) {
      kept = callback;
      return;
    }
    // When continue_download is false nothing is called, and EndsOtherThanComplete expects the
    // download to end as "update cancelled " with an empty path. An empty path sends the file to
    // the download folder under the suggested name.
    if (continue_download) callback->Continue(path, show_dialog);
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>,
                         CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override {
    // The flags are tested in this order: complete first, then cancelled, then in progress; an
    // item with none of them is logged as interrupted.
    std::string state = item->IsComplete()      ? "complete"
                        : item->IsCanceled()    ? "cancelled"
                        : item->IsInProgress()  ? "in progress"
                                                : "interrupted";
    log_->push_back("update " + state + " " + item->GetFullPath().ToString());
    // Cancels on the first in-progress update, so the next update that is logged is the cancelled
    // one.
    if (cancel_in_progress && item->IsInProgress()) callback->Cancel();
  }

  // These knobs keep their values across downloads, so a loop that changes them per case has to
  // reset them first.
  bool continue_download = true;
  std::string path;
  bool show_dialog = false;
  bool kept_callback = false;
  bool cancel_in_progress = false;
  CefRefPtr<CefBeforeDownloadCallback> kept;

 private:
  Log* log_;
  IMPLEMENT_REFCOUNTING(DownloadClient);
};

// This client leaves the download handler at CefClient's default of none, which is how
// WithoutAHandlerTheDownloadIsCancelled gets a browser whose downloads have no handler.
class PlainClient : public CefClient {
  IMPLEMENT_REFCOUNTING(PlainClient);
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The stream is only false when the file could not be opened; an empty file still gives "".
  // "(missing)" makes such a failure show up as a readable mismatch.
  return in ? text.str() : "(missing)";
}

class CefDownloadTest : public ::testing::Test {
 protected:
  // SetUp stops early if CEF did not start. The download folder is both registered with the driver
  // and created on disk, so downloads that use the default folder have somewhere to land.
  void SetUp() override {
    ASSERT_TRUE(cef_.initialized());
    client_ = new DownloadClient(&log_);
    browser_ = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://a.example/", client_);
    cef::testing::SetDownloadFolder(dir_.Path("downloads"));
    std::filesystem::create_directories(dir_.Path("downloads"));
  }

  // Every download serves the body "BYTES" from the same URL. With hold set, the download stays in
  // progress until FinishDownload is called. Pumping runs the queued handler calls, so the log is
  // complete when Start returns, unless the callback was kept.
  uint32 Start(const std::string& name = "pic.jpg", bool hold = false) {
    const uint32 id = cef::testing::StartDownload(browser_, "https://a.example/f?id=1", "BYTES", name, hold);
    cef::testing::PumpUntilIdle();
    return id;
  }

  // cef_ is declared first, so it is built before the temp dir, the log and the client, and
  // destroyed after them.
  cef::testing::ScopedCef cef_;
  win32::testing::TempDir dir_;
  Log log_;
  CefRefPtr<DownloadClient> client_;
  // A driver id for the browser, not a CefBrowser pointer.
  int browser_ = 0;
};

TEST_F(CefDownloadTest, AGivenPathIsWrittenAndReportedOnce) {
  client_->path = dir_.Path("x.jpg");
  const uint32 id = Start();
  // One before line and exactly one update per state, in progress and then complete, both naming
  // the given path.
  EXPECT_EQ((Log{"before pic.jpg https://a.example/f?id=1 in progress 1 on UI 1", "update in progress " + client_->path,
                 "update complete " + client_->path}),
            log_);
  EXPECT_EQ("BYTES", Read(client_->path));
  EXPECT_EQ(DownloadState::kComplete, cef::testing::Download(id)->state);
  // Download ids grow, so a later download gets a larger id than this one.
  EXPECT_GT(cef::testing::StartDownload(browser_, "https://a.example/", "", "n"), id);
}

// The page's name becomes a base name; without a path it goes to the
// default folder, beside what is there already.
TEST_F(CefDownloadTest, SuggestedNamesAndTheDefaultFolder) {
  // Slashes, backslashes and tabs in the page's name become underscores, and an empty name becomes
  // "download".
  struct Case {
    std::string page_name;
    std::string suggested;
  } cases[] = {{"a/b\\c.jpg", "a_b_c.jpg"}, {"tab\there.txt", "tab_here.txt"}, {"", "download"}};
  for (const Case& c : cases) {
    log_.clear();
    Start(c.page_name);
    // 7 is the length of "before "; for "a_b_c.jpg" the prefix compared is 16 characters, so the
    // URL and flags after it are ignored.
    EXPECT_EQ("before " + c.suggested, log_.at(0).substr(0, 7 + c.suggested.size())) << c.page_name;
  }
  log_.clear();
  // Each Start logs three lines (before, in progress, complete), so entries 2 and 5 are the two
  // completions. The second file gets " (1)" before its extension because pic.jpg already exists.
  Start("pic.jpg");
  Start("pic.jpg");
  EXPECT_EQ("update complete " + dir_.Path("downloads/pic.jpg"), log_.at(2));
  EXPECT_EQ("update complete " + dir_.Path("downloads/pic (1).jpg"), log_.at(5));
}

TEST_F(CefDownloadTest, EndsOtherThanComplete) {
  struct Case {
    const char* name;
    std::function<void(DownloadClient&)> set_up;
    Log updates;
  };
  const std::string missing = dir_.Path("no/such/folder/x.jpg");
  const std::string path = dir_.Path("y.jpg");
  const Case cases[] = {
      {"no Continue", [](DownloadClient& c) { c.continue_download = false; }, {"update cancelled "}},
      {"missing folder", [&](DownloadClient& c) { c.path = missing; },
       {"update in progress " + missing, "update interrupted " + missing}},
      {"cancelled in progress", [&](DownloadClient& c) { c.path = path; c.cancel_in_progress = true; },
       {"update in progress " + path, "update cancelled " + path}},
  };
  for (const Case& c : cases) {
    // Resets the knobs an earlier case may have set. path is not reset, which leaves it empty only
    // for the first case, "no Continue"; the later cases set their own path.
    client_->continue_download = true;
    client_->cancel_in_progress = false;
    c.set_up(*client_);
    log_.clear();
    // Only the cancel case holds its download, so it is still in progress when the handler's
    // Cancel arrives.
    cef::testing::StartDownload(browser_, "https://a.example/f", "B", "f", c.name == std::string("cancelled in progress"));
    cef::testing::PumpUntilIdle();
    // Drops the before line so only the updates are compared.
    log_.erase(log_.begin());
    EXPECT_EQ(c.updates, log_) << c.name;
  }
}

TEST_F(CefDownloadTest, TheSaveDialogWaitsForItsAnswer) {
  client_->show_dialog = true;
  const uint32 chosen = Start("pic.jpg");
  // With the dialog asked for, the download waits in kSaveDialog after pumping. Its proposed path
  // is the default folder joined with the suggested name, and only the before line has been
  // logged.
  EXPECT_EQ(DownloadState::kSaveDialog, cef::testing::Download(chosen)->state);
  EXPECT_EQ(dir_.Path("downloads/pic.jpg"), cef::testing::Download(chosen)->proposed_path);
  EXPECT_EQ(1u, log_.size());
  cef::testing::AnswerSaveDialog(chosen, dir_.Path("mine.jpg"));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ("update complete " + dir_.Path("mine.jpg"), log_.back());
  EXPECT_EQ("BYTES", Read(dir_.Path("mine.jpg")));

  log_.clear();
  const uint32 refused = Start("pic.jpg");
  // No answer means the dialog was refused: the download ends cancelled with an empty path.
  cef::testing::AnswerSaveDialog(refused, std::nullopt);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ("update cancelled ", log_.back());
}

// The callback may be kept and continued later from another thread; a held
// download waits for the driver.
TEST_F(CefDownloadTest, ALaterContinueAndAHeldDownload) {
  client_->kept_callback = true;
  const uint32 id = Start("pic.jpg", true);
  EXPECT_EQ(1u, log_.size());
  // Continue runs on a second thread, and join makes sure it has returned before the UI queue is
  // pumped.
  std::thread([&] { client_->kept->Continue(dir_.Path("late.jpg"), false); }).join();
  client_->kept = nullptr;
  cef::testing::PumpUntilIdle();
  EXPECT_EQ("update in progress " + dir_.Path("late.jpg"), log_.back());
  // The download is still in progress after the late Continue because it was started held.
  EXPECT_EQ(DownloadState::kInProgress, cef::testing::Download(id)->state);
  cef::testing::FinishDownload(id);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ("update complete " + dir_.Path("late.jpg"), log_.back());
  // Two updates: one in progress and one complete.
  EXPECT_EQ(2, cef::testing::Download(id)->updates);
}

TEST_F(CefDownloadTest, WithoutAHandlerTheDownloadIsCancelled) {
  // A browser in its own render process whose client has no download handler.
  const int plain = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://b.example/",
                                                new PlainClient());
  const uint32 id = cef::testing::StartDownload(plain, "https://b.example/f", "B", "f");
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(DownloadState::kCanceled, cef::testing::Download(id)->state);
}

// A storage on a cache path lasts while a context uses it, and its downloads
// with it; the files stay, and a later context there opens a new storage.
TEST_F(CefDownloadTest, DownloadsEndWithTheirStorage) {
  CefRequestContextSettings settings;
  // Both contexts below share this cache path, and with it one storage.
  CefString(&settings.cache_path) = dir_.Path("cache");
  CefRefPtr<CefRequestContext> first = CefRequestContext::CreateContext(settings, nullptr);
  CefRefPtr<CefRequestContext> second = CefRequestContext::CreateContext(settings, nullptr);
  const int storage = cef::testing::StorageOf(first);
  cef::testing::UseRenderProcess(cef::testing::RenderProcessOf(browser_));
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "");
  // The browser is created in context first, so its download belongs to that storage, while
  // Start's download stays in the fixture browser's context.
  CefBrowserHost::CreateBrowser(info, client_, "https://b.example/", CefBrowserSettings(), first);
  cef::testing::PumpUntilIdle();
  const int browser = cef::testing::OpenBrowsers().back();
  ASSERT_NE(browser_, browser);
  client_->path = dir_.Path("held.jpg");
  const uint32 held = cef::testing::StartDownload(browser, "https://b.example/f", "B", "held.jpg", true);
  const uint32 global = Start();
  EXPECT_EQ(DownloadState::kInProgress, cef::testing::Download(held)->state);

  // Closing the browser and dropping first do not end the held download, because second still uses
  // the storage.
  cef::testing::DestroyBrowser(browser);
  cef::testing::PumpUntilIdle();
  first = nullptr;
  EXPECT_TRUE(cef::testing::Download(held)) << "the second context keeps the storage";
  // While the storage lives, a new context on the same path gets the same storage. That context is
  // a temporary and is released at the end of the statement.
  EXPECT_EQ(storage, cef::testing::StorageOf(CefRequestContext::CreateContext(settings, nullptr)));
  second = nullptr;
  // Dropping the last context ends the storage and the held download with it, while the fixture
  // browser's download remains.
  EXPECT_EQ(std::nullopt, cef::testing::Download(held));
  EXPECT_TRUE(cef::testing::Download(global));
  // With the old storage gone, a context on the same path opens a new one.
  EXPECT_NE(storage, cef::testing::StorageOf(CefRequestContext::CreateContext(settings, nullptr)));
  // Finishing a download whose storage has ended brings no record back.
  cef::testing::FinishDownload(held);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(std::nullopt, cef::testing::Download(held));
}

}  // namespace
