/*
 * Tests the start-up clean-up of the data folder and the logging set-up. The collectors fill an
 * OldFileLists with entries older than OldFileCutoff, and DeleteOldFilesThreadProc deletes them,
 * logging each failure at ERROR. CleanOldFiles starts that deletion on a thread of its own. The
 * CleanupTest fixture points XDG_DATA_HOME at a temporary folder and builds entries an hour or a
 * day either side of the cutoff. RecordSink captures the ERROR records so the tests can compare
 * the exact failure messages, and WaitForStartedThreads joins the deletion thread before the file
 * system is checked.
 */
#include "base/log.h"

#include "win32/testing/message_driver.h"

#include <glog/logging.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/DataFolders.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

using win32::testing::SetLastWriteTime;

// lstat checks the entry itself without following a link; any failure, not only absence, counts as
// missing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// OldFileCutoff is a FILETIME in 100-nanosecond units counted from 1601. Subtracting
// 116444736000000000, the number of those units between 1601 and 1970, and dividing by 10000000
// gives Unix seconds.
std::time_t CutoffSeconds() {
  const uint64_t units = (static_cast<uint64_t>(OldFileCutoff.dwHighDateTime) << 32) | OldFileCutoff.dwLowDateTime;
  return static_cast<std::time_t>((units - 116444736000000000ULL) / 10000000ULL);
}

// ERROR records with their source file.
class RecordSink : public google::LogSink {
 public:
  RecordSink() { google::AddLogSink(this); }
  ~RecordSink() override { google::RemoveLogSink(this); }
  // glog may call this from the deletion thread, hence the lock. Only ERROR records are kept, as
  // "base_filename: message", which is the form the expected strings take ("log.cpp: ..."). Every
  // call notifies, so a waiter rechecks its count.
  void send(google::LogSeverity severity, const char*, const char* base_filename, int, const std::tm*,
            const char* message, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (severity == google::GLOG_ERROR) records_.push_back(std::string(base_filename) + ": " + std::string(message, length));
    arrived_.notify_all();
  }
  // Returns a copy taken under the lock, so the caller can compare it while records may still be
  // arriving.
  std::vector<std::string> records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  // Blocks until count records have arrived (bounded, in case they never do).
  bool WaitForRecords(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers records that arrived before the wait began and spurious wake-ups.
    // It returns false if the count is still short after 60 seconds.
    return arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return records_.size() >= count; });
  }

 private:
  // mutex_ guards records_; arrived_ is signalled on every send.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> records_;
};

// A data folder holding old and new entries of every kind that the clean-up looks at.
class CleanupTest : public ::testing::Test {
 protected:
  // Each folder is stamped after the files inside it are written, because creating a file changes
  // its folder's write time. cookie/20260101000000 holds an old file but is itself recent, and
  // cookie/gen-cookies is old but is expected to stay, so neither is collected.
  void SetUp() override {
    const std::time_t old = CutoffSeconds() - 24 * 3600;  // 8 days ago
    const std::time_t recent = CutoffSeconds() + 3600;    // 6 days and 23 hours ago
    File("cookie/20250101101010/Cache/data", old);
    Folder("cookie/20250101101010", old);
    File("cookie/gen-cookies/Cookies", old);
    Folder("cookie/gen-cookies", old);
    File("cookie/20260101000000/Cookies", old);
    Folder("cookie/20260101000000", recent);
    File("cookie/old-file", old);  // not a folder: stays
    File("Download/20250101101010/setup.exe", old);
    ::chmod(Data("Download/20250101101010/setup.exe").c_str(), 0444);
    // The file above was made read-only, yet the deletion tests still expect this folder to be
    // gone.
    Folder("Download/20250101101010", old);
    Folder("Download/recent", recent);
    File("Image/old.png", old);
    File("Image/new.png", recent);
    Folder("Image/old-folder", old);
    File("log/ZEL.old.log", old);
    // Old, so it is collected; the tests open it to make its deletion fail.
    File("log/ZEL.locked.log", old);
    File("log/ZEL.new.log", recent);
  }

  // Data gives narrow paths for POSIX calls and expected messages. WData gives wide paths for the
  // wide-character API and for comparison with OldFileLists entries.
  std::string Data(const std::string& relative) { return dir.Path("data/Kestrel/ZEL/" + relative); }
  std::wstring WData(const std::string& relative) { return dir.WPath("data/Kestrel/ZEL/" + relative); }
  void File(const std::string& relative, std::time_t when) {
    dir.WriteFile("data/Kestrel/ZEL/" + relative, "x");
    SetLastWriteTime(Data(relative), when);
  }
  void Folder(const std::string& relative, std::time_t when) {
    dir.MakeDir("data/Kestrel/ZEL/" + relative);
    SetLastWriteTime(Data(relative), when);
  }
  static std::vector<std::wstring> Sorted(std::vector<std::wstring> list) {
    std::sort(list.begin(), list.end());
    return list;
  }

  win32::testing::TempDir dir;
  // Declared after dir, so it is set after the folder exists and restored before the folder is
  // removed.
  win32::testing::EnvScope data_home{"XDG_DATA_HOME", dir.Path("data").c_str()};
};

TEST_F(CleanupTest, CollectorsTakeOldEntriesOfTheirKind) {
  OldFileLists lists;
  CollectOldCookieFolders(lists);
  CollectOldDownloadFolders(lists);
  CollectOldImageFiles(lists);
  CollectOldLogFiles(lists);
  // Folders are compared in collection order, cookie before download. Files are compared sorted,
  // so their order within a folder does not matter. Image/old-folder, cookie/old-file and every
  // recent entry are absent.
  EXPECT_EQ(lists.folders, (std::vector<std::wstring>{WData("cookie/20250101101010"), WData("Download/20250101101010")}));
  EXPECT_EQ(Sorted(lists.files),
            Sorted({WData("Image/old.png"), WData("log/ZEL.locked.log"), WData("log/ZEL.old.log")}));
}

TEST_F(CleanupTest, DeletionGoesOnPastALockedFileAndReportsIt) {
  auto* lists = new OldFileLists;
  CollectOldCookieFolders(*lists);
  CollectOldDownloadFolders(*lists);
  CollectOldImageFiles(*lists);
  CollectOldLogFiles(*lists);
  // Opened with FILE_SHARE_READ only, so deleting the file fails while this handle is open.
  HANDLE locked = CreateFileW(WData("log/ZEL.locked.log").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  RecordSink sink;
  // The result is still 0 although one deletion failed. The failure shows only as an ERROR record,
  // and the remaining entries are still deleted.
  EXPECT_EQ(DeleteOldFilesThreadProc(lists), 0u);
  CloseHandle(locked);

  EXPECT_EQ(sink.records(), (std::vector<std::string>{"log.cpp: Delete LOG File " + Data("log/ZEL.locked.log") +
                                                      " Failed: 32"}));
  for (const char* gone : {"cookie/20250101101010", "Download/20250101101010", "Image/old.png", "log/ZEL.old.log"}) {
    EXPECT_FALSE(Exists(Data(gone))) << gone;
  }
  for (const char* kept : {"cookie/gen-cookies/Cookies", "cookie/20260101000000/Cookies", "cookie/old-file",
                           "Download/recent", "Image/new.png", "Image/old-folder", "log/ZEL.new.log",
                           "log/ZEL.locked.log"}) {
    EXPECT_TRUE(Exists(Data(kept))) << kept;
  }
}

TEST_F(CleanupTest, FolderThatCannotGoIsReported) {
  // With share mode 0, a file deep inside the old cookie folder is held. The folder's removal
  // fails and is reported once, for the folder, with no record for the file.
  HANDLE held = CreateFileW(WData("cookie/20250101101010/Cache/data").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  auto* lists = new OldFileLists;
  CollectOldCookieFolders(*lists);
  RecordSink sink;
  DeleteOldFilesThreadProc(lists);
  CloseHandle(held);
  EXPECT_EQ(sink.records(), (std::vector<std::string>{"log.cpp: Delete cookie dir " + Data("cookie/20250101101010") +
                                                      " Failed: 32"}));
}

TEST_F(CleanupTest, CleanOldFilesDeletesOnAThreadOfItsOwn) {
  // Held open and last in order: its record comes after every other deletion.
  File("log/ZZZ.held", CutoffSeconds() - 3600);
  HANDLE held = CreateFileW(WData("log/ZZZ.held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE locked = CreateFileW(WData("log/ZEL.locked.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  RecordSink sink;
  CleanOldFiles();
  // Two records are expected, for the locked log and the held file. Blocking here lets the
  // deletion thread run.
  ASSERT_TRUE(sink.WaitForRecords(2));
  // The thread may still be finishing its last record.
  ASSERT_TRUE(win32::testing::WaitForStartedThreads());
  CloseHandle(held);
  CloseHandle(locked);
  EXPECT_EQ(sink.records(), (std::vector<std::string>{
                                "log.cpp: Delete LOG File " + Data("log/ZEL.locked.log") + " Failed: 32",
                                "log.cpp: Delete LOG File " + Data("log/ZZZ.held") + " Failed: 32",
                            }));
  for (const char* gone : {"cookie/20250101101010", "Download/20250101101010", "Image/old.png", "log/ZEL.old.log"}) {
    EXPECT_FALSE(Exists(Data(gone))) << gone;
  }
  EXPECT_TRUE(Exists(Data("cookie/gen-cookies/Cookies")));
}

// Archives that failed uploads left in the data folder: the start-up clean-up
// keeps at most the newest, and only while it is younger than 7 days.
TEST(LogArchiveCleanup, AtMostTheNewestRecentArchiveStays) {
  const std::time_t old = CutoffSeconds() - 3600;
  const std::time_t recent = CutoffSeconds() + 3600;
  const std::time_t newer = CutoffSeconds() + 7200;
  struct Entry {
    std::string name;
    std::time_t written;
    bool kept;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  // Each case gets a fresh folder, and kept says whether a file survives. Names not of the form
  // log_<date>_<time>_ZEL_UID_<n>.zip stay even when old. In "only the newest of several", the
  // archive at cutoff+1h goes because one at cutoff+2h exists, and only that one stays.
  const Case cases[] = {
      {"one recent archive stays", {{"log_20260101_101010_ZEL_UID_42.zip", recent, true}}},
      {"one old archive goes", {{"log_20250101_101010_ZEL_UID_42.zip", old, false}}},
      {"only the newest of several",
       {{"log_20260101_101010_ZEL_UID_42.zip", recent, false},
        {"log_20260101_111010_ZEL_UID_42.zip", newer, true},
        {"log_20250101_101010_ZEL_UID_7.zip", old, false}}},
      {"the newest is old too",
       {{"log_20250101_101010_ZEL_UID_42.zip", old - 60, false}, {"log_20250102_101010_ZEL_UID_42.zip", old, false}}},
      {"other files stay",
       {{"log_x.zip", old, true},
        {"other.zip", old, true},
        {"log_20250101_101010_ZEL_UID_42.txt", old, true},
        {"zel.ini", old, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win32::testing::TempDir dir;
    // Scoped per case, so each CleanOldFiles call sees only that case's folder.
    win32::testing::EnvScope data_home{"XDG_DATA_HOME", dir.Path("data").c_str()};
    const std::string data = dir.MakeDir("data/Kestrel/ZEL");
    for (const Entry& e : c.entries) {
      dir.WriteFile("data/Kestrel/ZEL/" + e.name, "archive");
      SetLastWriteTime(data + "/" + e.name, e.written);
    }
    // A folder named like an archive (not one) and a log copy folder stay.
    dir.MakeDir("data/Kestrel/ZEL/log_20250101_101010_ZEL_UID_3.zip");
    SetLastWriteTime(data + "/log_20250101_101010_ZEL_UID_3.zip", old);
    CleanOldFiles();
    // Joins whatever thread CleanOldFiles started before the entries are checked.
    ASSERT_TRUE(win32::testing::WaitForStartedThreads());
    for (const Entry& e : c.entries) EXPECT_EQ(Exists(data + "/" + e.name), e.kept) << e.name;
    EXPECT_TRUE(Exists(data + "/log_20250101_101010_ZEL_UID_3.zip"));
  }
}

TEST_F(CleanupTest, NothingIsCollectedWithoutADataFolder) {
  // A plain file named blocked means blocked/data can never be a folder. The inner EnvScope
  // overrides the fixture's value for this test only.
  dir.WriteFile("blocked", "");
  win32::testing::EnvScope blocked("XDG_DATA_HOME", dir.Path("blocked/data").c_str());
  OldFileLists lists;
  CollectOldCookieFolders(lists);
  CollectOldDownloadFolders(lists);
  CollectOldImageFiles(lists);
  CollectOldLogFiles(lists);
  EXPECT_TRUE(lists.folders.empty());
  EXPECT_TRUE(lists.files.empty());
}

TEST(OldFileCutoff, IsSevenDaysBeforeStart) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto value = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  const uint64_t age = value(now) - value(OldFileCutoff);
  // 6048000000000 is 7 × 86400 × 10^7, seven days in 100-nanosecond units. 36000000000 is one
  // hour. The age is measured from now, so it is at least seven days and exceeds that only by the
  // time since the cutoff was taken.
  EXPECT_GE(age, 6048000000000ULL);
  EXPECT_LT(age, 6048000000000ULL + 36000000000ULL);  // taken within the last hour
}

// glog starts once per process: the set-up runs in a forked child, which
// shares the parent's temporary folder.
TEST(InitLogging, RecordsLandInTheDataFoldersLogFolder) {
  // In "fast" style the child runs the statement directly after the fork, so it sees the
  // XDG_DATA_HOME set just below.
  GTEST_FLAG_SET(death_test_style, "fast");
  win32::testing::TempDir dir;
  win32::testing::EnvScope data_home("XDG_DATA_HOME", dir.Path("data").c_str());
  // The empty pattern accepts any output on stderr; only the exit code is checked.
  EXPECT_EXIT(
      {
        InitLogging();
        LOG(INFO) << "first record";
        // A record written by the logging unit itself.
        auto* lists = new OldFileLists;
        lists->files.push_back(L"/nonexistent-zel-file");
        DeleteOldFilesThreadProc(lists);
        std::_Exit(0);  // no flush at exit: every record must be on disk already
      },
      ::testing::ExitedWithCode(0), "");
  WIN32_FIND_DATAW data;
  // Matches the INFO log file glog created in the data folder's log folder; only the first match
  // is read.
  HANDLE find = FindFirstFileW(dir.WPath("data/Kestrel/ZEL/log/ZEL.*.log.INFO.*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  const std::string log = win32::testing::ReadFileText(dir.Path("data/Kestrel/ZEL/log/") +
                                                        std::string(data.cFileName, data.cFileName + wcslen(data.cFileName)));
  // " log_test:" and " log:" are source base names in glog's record prefix. They show that records
  // from both this test and the logging unit reached the same file.
  EXPECT_NE(log.find(" log_test:"), std::string::npos) << log;
  EXPECT_NE(log.find("] first record"), std::string::npos) << log;
  EXPECT_NE(log.find(" log:"), std::string::npos) << log;
  EXPECT_NE(log.find("] Delete LOG File /nonexistent-zel-file Failed: 2"), std::string::npos) << log;
}

}  // namespace
