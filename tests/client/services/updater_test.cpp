// The updater against the real HTTP client and a loopback HTTPS server with
// the test CA: the version check, the package download, the saved package,
// the installer run and watched, the cross-process guard and 2999.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "TestPki.h"
#include "base/DataFolders.h"
#include "base/DispatcherIds.h"
#include "base/IniFile.h"
#include "app/MainContext.h"
#include "base/common/ProgramNames.h"
#include "services/HttpClient.h"
#include "services/Updater.h"
#include "win32/testing/child_process.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/sync_driver.h"
#include "win32/testing/temp_dir.h"
#include "windows/MainFrame.h"

namespace {

using test_support::LoopbackHttpServer;
using test_support::Reply;
using test_support::ScriptedReply;
using Framing = test_support::ScriptedReply::Framing;

// The check path the loopback service answers. The ini's upgrade override points at it with a
// trailing '?'.
constexpr char kCheckPath[] = "/v1/gl/zel_client_ver_check";
// One hour in the manual clock's milliseconds, the period between checks.
constexpr uint64_t kHour = 3600000;

// Maps each char to one wchar_t and back, so these suit ASCII paths and names only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The servers keep their ports for the life of the process, so that the
// program's "test.ini" (read once per process) stays true.
struct Servers {
  // Members are built first: pki before both servers, since each server takes one of its
  // certificates. The override then records the service's port.
  Servers() {
    const std::string version_check = service.Url(std::string(kCheckPath) + "?");
    app.WriteFile("test.ini", "[url]\nupgrade=" + version_check + "\n");
    // The program: this test program (stamped 1.7.5.1) seen from the app folder.
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), app.Path("Client"));
    // A program path with no version resource, used to check that no version means no check.
    app.WriteFile("Unversioned", "no version resource");
  }
  test_support::TestPki pki;
  // Serves with a certificate from the test CA, which RecordingClient trusts.
  LoopbackHttpServer service{&pki.signed_by_ca()};
  // Serves with a self-signed certificate, so downloads from it must fail verification.
  LoopbackHttpServer rogue{&pki.self_signed()};
  win32::testing::TempDir app;
};

Servers* g_servers = nullptr;

Servers& TheServers() {
  // Created on first use. ServersEnvironment::TearDown deletes it after all tests.
  if (!g_servers) g_servers = new Servers;  // kept until every test has run
  return *g_servers;
}

class ServersEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete g_servers;
    g_servers = nullptr;
  }
};
::testing::Environment* const kServers = ::testing::AddGlobalTestEnvironment(new ServersEnvironment);

// The application's HTTP client, with a record of every completion it delivers.
class RecordingClient : public IAsyncHttpClient {
 public:
  // Init comes before SetCaFile, so the real client trusts only the test CA's signatures for these
  // servers.
  RecordingClient() {
    inner_.Init();
    inner_.SetCaFile(TheServers().pki.ca_file());
  }
  ~RecordingClient() override = default;

  // Puts a Relay between the client and the caller's receiver, so every completion is recorded
  // before it is forwarded. Only requests that got a non-zero id are kept, so requests stays in
  // sending order.
  int Request(const HttpRequest& request, IEventReceiver* receiver) override {
    auto relay = std::make_unique<Relay>(this, receiver);
    const int id = inner_.Request(request, relay.get());
    if (id != 0) {
      relays_.push_back(std::move(relay));
      requests.push_back(request);
    }
    return id;
  }
  // Clears the receiver on each matching relay before cancelling it in the inner client. A
  // completion already on its way is then recorded but reaches no one.
  void CancelReceiver(IEventReceiver* receiver) override {
    for (auto& relay : relays_) {
      if (relay->receiver != receiver) continue;
      relay->receiver = nullptr;
      inner_.CancelReceiver(relay.get());
    }
  }

  struct Completion {
    int id;
    int code;
  };
  std::vector<HttpRequest> requests;
  std::vector<Completion> completions;

 private:
  struct Relay : IEventReceiver {
    Relay(RecordingClient* owner, IEventReceiver* receiver) : owner(owner), receiver(receiver) {}
    // Records even when the receiver was cleared, so the completions count includes cancelled
    // requests.
    void OnRequestComplete(int id, const HttpResponse* response) override {
      owner->completions.push_back({id, response->code});
      if (receiver) receiver->OnRequestComplete(id, response);
    }
    RecordingClient* owner;
    IEventReceiver* receiver;
  };
  // Relays outlive the client, which drops completions still on their way.
  std::vector<std::unique_ptr<Relay>> relays_;
  // Declared after relays_, so it is destroyed first, while every relay it may still call back is
  // alive.
  CHttpClient inner_;
};

// Counts OnUpdateReady calls; StartUpdate does nothing.
class CountingReceiver : public IUpdateReceiver {
 public:
  void OnUpdateReady() override { ++ready; }
  void StartUpdate() override {}
  int ready = 0;
};

// A check answer offering version 1.8.0.0.
std::string Offer(const std::string& file_name, const std::string& url, const std::string& version = "1.8.0.0") {
  // Inserts file_name and url without JSON escaping, so they must hold no quote or backslash.
  // new_ver stays 180 whatever version is shown.
  return R"({"error_code":0,"update_flag":true,"package":{"file_name":")" + file_name + R"(","cdn_url":")" + url +
         R"(","new_ver":180,"new_ver_show":")" + version + R"("}})";
}

class UpdaterTest : public ::testing::Test {
 protected:
  // Points the program at the app folder's "Client" and moves the data, config and runtime folders
  // into dir_. Downloads and the ini therefore land under dir_, for example "data/.../Download".
  UpdaterTest()
      : exe_(Wide(TheServers().app.Path("Client"))),
        data_("XDG_DATA_HOME", dir_.Path("data").c_str()),
        config_("XDG_CONFIG_HOME", dir_.Path("config").c_str()),
        runtime_("XDG_RUNTIME_DIR", dir_.MakeDir("runtime").c_str()) {
    // The dispatcher is created before any timer or updater is attached to it.
    dispatcher_->Create();
    // The main context takes this CIniFile; CMainContext::DeleteInstance in the destructor ends
    // it.
    CMainContext::GetInstance()->m_pIniFile = new CIniFile(GetIniPath(), L"ZEL");
    // Held open, read and write, so that neither side's open blocks.
    ::mkfifo(dir_.Path("gate").c_str(), 0600);
    // The fifo a gated package reads its exit code from; one written line releases one reader.
    gate_ = ::open(dir_.Path("gate").c_str(), O_RDWR | O_CLOEXEC);
  }
  ~UpdaterTest() override {
    Release(0);  // a package still waiting ends
    // The updater goes first because it holds pointers to the client and the dispatcher; the
    // client goes before the dispatcher.
    updater_.reset();
    client_.reset();
    dispatcher_.reset();
    ::close(gate_);
    CMainContext::DeleteInstance();
    win32::testing::ResetWindowing();
  }

  // As CMainContext::Init wires it: the hourly timer, the services, one check.
  CUpdater& Start() {
    // Replacing updater_ destroys the previous updater, which loops rely on between rows.
    updater_ = std::make_unique<CUpdater>();
    dispatcher_->StartTimer(TIMER_UPDATE_CHECK, TIMER_UPDATE_CHECK_PERIOD_MS, updater_.get());
    updater_->SetServices(client_.get(), dispatcher_.get(), &receiver_);
    updater_->CheckUpdate();
    return *updater_;
  }
  // Pumps until n completions have been delivered in all.
  bool Completed(size_t n) {
    // Returns false if the bound passes before n completions have arrived, so callers assert on
    // it.
    return win32::testing::PumpUntil([&] { return client_->completions.size() >= n; }, 30000);
  }
  // The next hourly tick; true when it sent a check.
  bool HourlyTickChecks() {
    // The tick's check is sent during AdvanceTime, so an unchanged count right after means no
    // check. Otherwise it waits until every request sent so far has completed.
    const size_t before = client_->requests.size();
    win32::testing::AdvanceTime(kHour);
    if (client_->requests.size() == before) return false;
    return Completed(client_->requests.size());
  }

  void AnswerCheck(const std::string& body, int status = 200) {
    TheServers().service.Answer(kCheckPath, Reply(status, body));
  }
  // A package at /pkg/<name> on the service: a script that records its pid
  // and exits with `code`, or first waits for a code at the gate.
  std::string ServePackage(const std::string& name, int code, bool gated = false) {
    TheServers().service.Answer("/pkg/" + name, Reply(200, PackageScript(code, gated)));
    return PackageUrl(name);
  }
  std::string PackageScript(int code, bool gated) const {
    // The script appends its own pid to the marker file. A gated one then exits with the code read
    // from the fifo and never reaches the last exit line.
    std::string script = "#!/bin/sh\necho $$ >> '" + dir_.Path("marker") + "'\n";
    if (gated) script += "read -r code < '" + dir_.Path("gate") + "'\nexit \"$code\"\n";
    return script + "exit " + std::to_string(code) + "\n";
  }
  static std::string PackageUrl(const std::string& name) { return TheServers().service.Url("/pkg/" + name); }

  // Pids that packages wrote, waiting (real time, bounded) until n have run.
  std::vector<long> WaitForRuns(size_t n) {
    // Rereads the marker about once a millisecond, for up to 10000 tries. It returns what it has
    // even when fewer than n ran, so callers check the size.
    std::vector<long> pids;
    for (int i = 0; i < 10000; ++i) {
      pids.clear();
      std::ifstream marker(dir_.Path("marker"));
      for (long pid; marker >> pid;) pids.push_back(pid);
      if (pids.size() >= n) break;
      usleep(1000);  // a real child runs on its own time
    }
    return pids;
  }
  // The number of runs so far, without waiting; the marker keeps growing across rows.
  size_t Runs() {
    std::ifstream marker(dir_.Path("marker"));
    size_t n = 0;
    for (long pid; marker >> pid;) ++n;
    return n;
  }
  // Waits (real time, bounded) until the process has ended; it stays unreaped.
  static bool Ended(long pid) {
    // A pidfd becomes readable when the process ends. Returns false if it cannot be opened or
    // 10000 ms pass first.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd < 0) return false;
    pollfd ended = {pidfd, POLLIN, 0};
    const bool done = ::poll(&ended, 1, 10000) == 1;
    ::close(pidfd);
    return done;
  }
  void Release(int code) {
    // Writing to the fifo, which is open for reading and writing, does not wait for a reader. A
    // line written ahead of time is read by the next gated package at once.
    const std::string line = std::to_string(code) + "\n";
    if (gate_ >= 0) {
      EXPECT_EQ(::write(gate_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
  }

  // Opens the ini again on every call, so it reads what is on disk rather than the updater's own
  // object.
  std::wstring Setting(const wchar_t* key) const { return CIniFile(GetIniPath(), L"ZEL").GetString(key); }
  void SaveSetting(const wchar_t* key, const std::wstring& value) const {
    CIniFile(GetIniPath(), L"ZEL").WriteString(key, value);
  }
  // Whether this process holds the guard: probing creates it when nobody does.
  static bool GuardHeld() {
    // CreateMutexW reports ERROR_ALREADY_EXISTS when the named mutex already exists. If nobody
    // held it, the probe created it, and closing the probe removes it again.
    HANDLE probe = CreateMutexW(nullptr, FALSE, kUpdateMutexName);
    const bool held = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(probe);
    return held;
  }
  // Registers the launcher at <dir>/install/ZELClient.
  void RegisterLauncher() {
    // An empty launcher file. The registry value size counts the terminating null: (size + 1) wide
    // characters.
    const std::wstring launcher = Wide(dir_.WriteFile("install/ZELClient", ""));
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KestrelZel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, L"ExePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(launcher.c_str()),
                   static_cast<DWORD>((launcher.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    // Every ERROR record since the fixture began, so loops compare counts before and after each
    // row.
    for (const auto& r : log_.Find(google::GLOG_ERROR, "")) texts.push_back(r.message);
    return texts;
  }

  // First member, so it outlives everything that uses its paths.
  win32::testing::TempDir dir_;
  // In place before the dispatcher is created and removed after it, so the timers run on the
  // manual clock.
  win32::testing::ManualClockScope clock_;
  win32::testing::ExecutablePathScope exe_;
  win32::testing::EnvScope data_;
  win32::testing::EnvScope config_;
  win32::testing::EnvScope runtime_;
  test_support::LogCapture log_;
  std::unique_ptr<CMessageDispatcher> dispatcher_ = std::make_unique<CMessageDispatcher>();
  std::unique_ptr<RecordingClient> client_ = std::make_unique<RecordingClient>();
  CountingReceiver receiver_;
  std::unique_ptr<CUpdater> updater_;
  // Stays -1 if the fifo could not be opened; Release then writes nothing.
  int gate_ = -1;
};

TEST_F(UpdaterTest, TheCheckAsksOverHttpsWithTheFixedParameters) {
  AnswerCheck(R"({"error_code":0,"update_flag":false})");
  // The service lives for the whole process, so earlier tests' requests are counted first.
  const size_t before = TheServers().service.Requests().size();
  Start();
  ASSERT_TRUE(Completed(1));
  ASSERT_EQ(client_->requests.size(), 1u);
  EXPECT_EQ(client_->requests[0].type, REQUEST_GET);
  const auto requests = TheServers().service.Requests();
  ASSERT_EQ(requests.size(), before + 1);
  // The check sends a fixed query, cur_ver=20 and platform=windows, whatever version was read.
  EXPECT_EQ(requests.back().target, std::string(kCheckPath) + "?cur_ver=20&platform=windows");
  EXPECT_EQ(updater_->GetCurrentVersion(), L"1.7.5.1");
}

// What the answer leads to: a download, handled for the run, or nothing (the next hour checks again).
TEST_F(UpdaterTest, TheAnswerDecidesBetweenDownloadHandledAndNothing) {
  // kHandled means the next hourly tick sends no check.
  enum Outcome { kDownload, kHandled, kNothing };
  // Nothing is served at this path, so every download here ends with completion code 2.
  const std::string url = PackageUrl("absent.exe");  // 404: the download fails
  // The same package over plain http on the same port, which the updater must refuse.
  const std::string http_url = "http://127.0.0.1:" + std::to_string(TheServers().service.port()) + "/pkg/absent.exe";
  // An answer with these members (each left out when empty).
  auto answer = [](const std::string& error_code, const std::string& flag, const std::string& package) {
    std::string text = "{";
    if (!error_code.empty()) text += "\"error_code\":" + error_code + ",";
    text += "\"update_flag\":" + flag;
    if (!package.empty()) text += ",\"package\":" + package;
    return text + "}";
  };
  auto package = [&](const std::string& file_name, const std::string& cdn_url, const std::string& new_ver,
                     const std::string& new_ver_show) {
    std::string text = "{";
    if (!file_name.empty()) text += "\"file_name\":" + file_name + ",";
    if (!cdn_url.empty()) text += "\"cdn_url\":" + cdn_url + ",";
    if (!new_ver_show.empty()) text += "\"new_ver_show\":" + new_ver_show + ",";
    // new_ver is always written, so only its type varies.
    return text + "\"new_ver\":" + new_ver + "}";
  };
  const std::string name = "\"absent.exe\"";
  const std::string address = "\"" + url + "\"";
  const std::string good = package(name, address, "180", "\"1.8.0.0\"");
  struct Case {
    const char* name;
    std::string body;
    int status;
    Outcome outcome;
  };
  const Case cases[] = {
      {"not JSON", "<html>update</html>", 200, kNothing},
      {"array root", "[" + answer("0", "true", good) + "]", 200, kNothing},
      {"error_code 0", answer("0", "true", good), 200, kDownload},
      {"error_code \"0\"", answer("\"0\"", "true", good), 200, kNothing},
      {"error_code 0.0", answer("0.0", "true", good), 200, kNothing},
      {"error_code 1", answer("1", "true", good), 200, kNothing},
      {"error_code missing", answer("", "true", good), 200, kNothing},
      {"update_flag false", answer("0", "false", good), 200, kNothing},
      {"update_flag 0", answer("0", "0", good), 200, kNothing},
      {"update_flag \"\"", answer("0", "\"\"", good), 200, kNothing},
      {"update_flag []", answer("0", "[]", good), 200, kNothing},
      {"update_flag true", answer("0", "true", good), 200, kDownload},
      {"update_flag 1", answer("0", "1", good), 200, kDownload},
      {"update_flag \"x\"", answer("0", "\"x\"", good), 200, kDownload},
      {"update_flag [1]", answer("0", "[1]", good), 200, kDownload},
      {"package missing", answer("0", "true", ""), 200, kNothing},
      {"package not an object", answer("0", "true", "[" + good + "]"), 200, kNothing},
      {"file_name missing", answer("0", "true", package("", address, "180", "\"1.8.0.0\"")), 200, kNothing},
      {"cdn_url not a text", answer("0", "true", package(name, "7", "180", "\"1.8.0.0\"")), 200, kNothing},
      {"new_ver 3.0", answer("0", "true", package(name, address, "3.0", "\"1.8.0.0\"")), 200, kNothing},
      {"new_ver_show missing", answer("0", "true", package(name, address, "180", "")), 200, kNothing},
      {"the running version", answer("0", "true", package(name, address, "180", "\"1.7.5.1\"")), 200, kHandled},
      {"empty cdn_url", answer("0", "true", package(name, "\"\"", "180", "\"1.8.0.0\"")), 200, kNothing},
      {"http cdn_url", answer("0", "true", package(name, "\"" + http_url + "\"", "180", "\"1.8.0.0\"")), 200,
       kNothing},
      {"500 with a valid body", answer("0", "true", good), 500, kDownload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each row, so requests[1] is this row's download.
    client_ = std::make_unique<RecordingClient>();
    AnswerCheck(c.body, c.status);
    Start();
    ASSERT_TRUE(Completed(1));
    // A download means exactly two requests, the second one of type REQUEST_DOWNLOAD.
    const bool downloads = client_->requests.size() == 2 && client_->requests[1].type == REQUEST_DOWNLOAD;
    EXPECT_EQ(downloads, c.outcome == kDownload);
    if (downloads) {
      EXPECT_EQ(client_->requests[1].url, url);
      EXPECT_EQ(std::filesystem::path(client_->requests[1].file).filename(), "absent.exe");
      ASSERT_TRUE(Completed(2));
      EXPECT_EQ(client_->completions[1].code, 2);
    }
    // Only a handled answer stops the next hourly check.
    EXPECT_EQ(HourlyTickChecks(), c.outcome != kHandled);
    // Ends this row's updater and its guard before the next row starts a new one.
    updater_.reset();
  }
  // One record for each of the two checks of the http row.
  const std::vector<std::string> refused(2, "update package refused: its address does not begin with https://");
  EXPECT_EQ(Errors(), refused);
}

TEST_F(UpdaterTest, ADownloadedPackageIsSavedAndRun) {
  // A gated package keeps running, so the hourly tick below happens while the installer is still
  // alive.
  AnswerCheck(Offer("setup.exe", ServePackage("setup.exe", 0, true)));
  Start();
  ASSERT_TRUE(Completed(2));
  EXPECT_EQ(client_->completions[1].code, 0);
  const std::wstring file = Setting(L"update_file");
  EXPECT_EQ(Setting(L"update_version"), L"1.8.0.0");
  EXPECT_EQ(std::filesystem::path(file).filename(), "setup.exe");
  // The package sits in its own subfolder of the Download folder, hence two parent_path steps.
  EXPECT_EQ(std::filesystem::path(file).parent_path().parent_path(), dir_.Path("data/Kestrel/ZEL/Download"));
  EXPECT_EQ(WaitForRuns(1).size(), 1u);
  // A package that runs is not reported as ready.
  EXPECT_EQ(receiver_.ready, 0);
  EXPECT_FALSE(HourlyTickChecks()) << "handled while the installer runs";
}

TEST_F(UpdaterTest, AFailedDownloadLeavesTheUpdaterIdleAndTheSettingsAlone) {
  // The redirect points to a valid package, yet the download must still fail.
  ScriptedReply moved = Reply(302, "moved");
  moved.headers = {{"Location", "/pkg/setup.exe"}};
  TheServers().service.Answer("/pkg/moved.exe", moved);
  TheServers().service.Answer("/pkg/cut.exe", Reply(200, PackageScript(0, false) + "# padding\n", Framing::kTruncated));
  TheServers().rogue.Answer("/pkg/rogue.exe", Reply(200, PackageScript(0, false)));
  ServePackage("setup.exe", 0);
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {
      {"not found", PackageUrl("missing.exe")},
      {"redirect", PackageUrl("moved.exe")},
      {"cut short", PackageUrl("cut.exe")},
      {"certificate outside the test CA", TheServers().rogue.Url("/pkg/rogue.exe")},
  };
  // Settings from an earlier package must survive every failed download.
  SaveSetting(L"update_file", L"/old/setup.exe");
  SaveSetting(L"update_version", L"1.7.9.0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = std::make_unique<RecordingClient>();
    AnswerCheck(Offer(std::filesystem::path(c.url).filename().string(), c.url));
    Start();
    ASSERT_TRUE(Completed(2));
    EXPECT_EQ(client_->completions[1].code, 2);
    // Nothing of the download is left: neither the file nor its folder.
    const std::filesystem::path written(client_->requests[1].file);
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_FALSE(std::filesystem::exists(written.parent_path()));
    EXPECT_TRUE(std::filesystem::exists(written.parent_path().parent_path())) << "the Download folder stays";
    EXPECT_EQ(Setting(L"update_file"), L"/old/setup.exe");
    EXPECT_EQ(Setting(L"update_version"), L"1.7.9.0");
    // Failing leaves the updater idle, so the tick checks again, gets the same offer and fails
    // again.
    EXPECT_TRUE(HourlyTickChecks()) << "idle";
    ASSERT_TRUE(Completed(client_->requests.size()));  // the check's download fails too
    EXPECT_FALSE(std::filesystem::exists(client_->requests.back().file));
    updater_.reset();
  }
  // No package from any row may have run.
  EXPECT_EQ(Runs(), 0u);
}

// The saved package is run when file, name (case counts) and version match; otherwise a fresh download.
TEST_F(UpdaterTest, TheSavedPackageIsRunOnlyWhenItMatches) {
  struct Case {
    const char* name;
    bool present;
    std::string saved_name;
    std::wstring saved_version;
    bool runs_saved;
  } cases[] = {
      {"matching", true, "setup.exe", L"1.8.0.0", true},
      {"file missing", false, "setup.exe", L"1.8.0.0", false},
      {"name in another case", true, "Setup.exe", L"1.8.0.0", false},
      {"another version", true, "setup.exe", L"1.8.0.1", false},
      {"version not four-part", true, "setup.exe", L"1.8.0", false},
  };
  // The fresh download finds nothing, so only a saved package can run.
  const std::string fresh = PackageUrl("absent/setup.exe");  // 404: nothing runs from it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = std::make_unique<RecordingClient>();
    const std::string saved = dir_.Path("saved/" + std::string(c.name) + "/" + c.saved_name);
    if (c.present) {
      // Gated, so the saved package is still running when the tick is checked; chmod makes it
      // executable.
      dir_.WriteFile("saved/" + std::string(c.name) + "/" + c.saved_name, PackageScript(0, true));
      ::chmod(saved.c_str(), 0755);
    }
    SaveSetting(L"update_file", Wide(saved));
    SaveSetting(L"update_version", c.saved_version);
    // The marker keeps earlier rows' pids, so the expected count is relative.
    const size_t runs = Runs();
    AnswerCheck(Offer("setup.exe", fresh));
    Start();
    ASSERT_TRUE(Completed(1));
    if (c.runs_saved) {
      // A matching saved package needs no download: only the check was sent.
      EXPECT_EQ(client_->requests.size(), 1u);
      const std::vector<long> pids = WaitForRuns(runs + 1);
      ASSERT_EQ(pids.size(), runs + 1);
      EXPECT_FALSE(HourlyTickChecks()) << "handled while it runs";
      // Lets this row's package exit and waits for it, so it cannot overlap the next row.
      Release(0);
      EXPECT_TRUE(Ended(pids.back()));
    } else {
      ASSERT_EQ(client_->requests.size(), 2u);
      EXPECT_EQ(client_->requests[1].url, fresh);
      ASSERT_TRUE(Completed(2));
      EXPECT_EQ(Runs(), runs);
    }
    updater_.reset();
  }
}

TEST_F(UpdaterTest, AnInstalledVersionBesideTheLauncherIsReportedAndNothingRuns) {
  RegisterLauncher();
  dir_.WriteFile("install/1.8.0.0/" + Narrow(kClientExeName), "");
  AnswerCheck(Offer("setup.exe", ServePackage("setup.exe", 0)));
  Start();
  ASSERT_TRUE(Completed(2));
  EXPECT_EQ(receiver_.ready, 1);
  EXPECT_EQ(Setting(L"update_version"), L"1.8.0.0");
  EXPECT_FALSE(HourlyTickChecks());
  EXPECT_EQ(Runs(), 0u);
}

// The watch: nothing while the installer runs; when it ends the guard closes and checks resume.
TEST_F(UpdaterTest, TheInstallerIsWatchedUntilItEnds) {
  // The gated installer ends with code 0 (success) and with 3 (failure).
  for (int code : {0, 3}) {
    SCOPED_TRACE(code);
    client_ = std::make_unique<RecordingClient>();
    SaveSetting(L"update_file", L"");  // a fresh download each time
    const size_t runs = Runs();
    AnswerCheck(Offer("setup.exe", ServePackage("setup.exe", 0, true)));
    Start();
    ASSERT_TRUE(Completed(2));
    const std::vector<long> pids = WaitForRuns(runs + 1);
    ASSERT_EQ(pids.size(), runs + 1);
    const std::wstring package = Setting(L"update_file");
    // Five seconds in, the installer still runs: the guard is held and no further request has been
    // sent.
    win32::testing::AdvanceTime(5000);
    EXPECT_TRUE(GuardHeld());
    EXPECT_EQ(client_->requests.size(), 2u);

    Release(code);
    ASSERT_TRUE(Ended(pids.back()));
    // One more second lets the watch see the end; the guard is then released.
    win32::testing::AdvanceTime(1000);
    EXPECT_FALSE(GuardHeld());
    if (code == 0) {
      EXPECT_EQ(Setting(L"update_file"), package);
      EXPECT_TRUE(std::filesystem::exists(package));
      EXPECT_TRUE(Errors().empty());
    } else {
      // A failed installer clears both settings and deletes the package and its folder, with one
      // error record.
      EXPECT_EQ(Setting(L"update_file"), L"");
      EXPECT_EQ(Setting(L"update_version"), L"");
      EXPECT_FALSE(std::filesystem::exists(package));
      const std::filesystem::path folder = std::filesystem::path(package).parent_path();
      EXPECT_FALSE(std::filesystem::exists(folder)) << "the package's download folder goes with it";
      EXPECT_TRUE(std::filesystem::exists(folder.parent_path())) << "the Download folder stays";
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_EQ(Errors()[0],
                "update package ended with code 3; the package is deleted and its version is not tried again for a "
                "day.");
    }
    // The next hourly tick checks; the saved package runs again, a failed
    // one is neither downloaded nor run.
    const size_t before = client_->requests.size();
    // Queues a 0 at the fifo, so a rerun of the saved package ends at once.
    Release(0);
    // 5000 + 1000 + (kHour - 1000) brings the clock past the first hourly tick since Start.
    win32::testing::AdvanceTime(kHour - 1000);
    ASSERT_TRUE(Completed(before + 1));
    EXPECT_EQ(client_->requests.size(), before + 1);
    // After success the saved package runs again (a second pid). After failure nothing runs.
    if (code == 0) ASSERT_TRUE(Ended(WaitForRuns(runs + 2).back()));
    else EXPECT_EQ(Runs(), runs + 1);
    updater_.reset();
  }
}

// A version whose installer failed is neither downloaded nor run again until
// the service offers another version or a day has passed; one ERROR record for
// the failed attempt, none for the checks that pass it over.
TEST_F(UpdaterTest, AFailedVersionWaitsForADayOrAnotherVersion) {
  struct Case {
    const char* name;
    const char* version;  // offered after the failure
    uint64_t after;       // since the failure
    bool downloads;
  } cases[] = {
      {"the same version an hour later", "1.8.0.0", kHour, false},
      {"the same version 23 hours later", "1.8.0.0", 23 * kHour, false},
      {"the same version a day later", "1.8.0.0", 24 * kHour, true},
      {"another version an hour later", "1.8.0.1", kHour, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = std::make_unique<RecordingClient>();
    // Clears what earlier rows saved, so each row starts without a saved package or a recorded
    // failure.
    SaveSetting(L"update_file", L"");
    SaveSetting(L"update_failed_version", L"");
    const size_t runs = Runs();
    const size_t errors = Errors().size();
    AnswerCheck(Offer("setup.exe", ServePackage("setup.exe", 3)));
    Start();
    ASSERT_TRUE(Completed(2));
    const std::vector<long> pids = WaitForRuns(runs + 1);
    ASSERT_EQ(pids.size(), runs + 1);
    ASSERT_TRUE(Ended(pids.back()));
    win32::testing::AdvanceTime(1000);  // the watch sees the end
    ASSERT_EQ(Errors().size(), errors + 1);
    EXPECT_EQ(Setting(L"update_failed_version"), L"1.8.0.0");
    EXPECT_FALSE(Setting(L"update_failed_time").empty());

    // Later the service offers again; the package would now install.
    AnswerCheck(Offer("setup.exe", ServePackage("setup.exe", 0), c.version));
    const size_t before = client_->requests.size();
    win32::testing::AdvanceTime(c.after);
    ASSERT_TRUE(Completed(before + 1)) << "a check ran";
    if (c.downloads) {
      ASSERT_EQ(client_->requests.size(), before + 2);
      EXPECT_EQ(client_->requests.back().type, REQUEST_DOWNLOAD);
      ASSERT_TRUE(Completed(before + 2));
      ASSERT_TRUE(Ended(WaitForRuns(runs + 2).back()));
    } else {
      EXPECT_EQ(client_->requests.size(), before + 1);
      EXPECT_EQ(Runs(), runs + 1);
    }
    // The checks that pass over the failed version add no error records.
    EXPECT_EQ(Errors().size(), errors + 1);
    updater_.reset();
  }
}

// A package that cannot start is forgotten, fresh or saved, with its download
// folder, and the run stays handled.
TEST_F(UpdaterTest, APackageThatCannotStartIsForgotten) {
  // Served under an .exe name but not executable; the expected start error is
  // ERROR_BAD_EXE_FORMAT.
  TheServers().service.Answer("/pkg/page/setup.exe", Reply(200, "<html>error page</html>"));
  // A script under an .msi name; the expected start error is ERROR_NO_ASSOCIATION.
  TheServers().service.Answer("/pkg/setup.msi", Reply(200, PackageScript(0, false)));
  struct Case {
    const char* name;
    std::string url;
    DWORD error;
  } cases[] = {
      {"an error page named setup.exe", PackageUrl("page/setup.exe"), ERROR_BAD_EXE_FORMAT},
      {"not an .exe", PackageUrl("setup.msi"), ERROR_NO_ASSOCIATION},
  };
  for (const auto& c : cases) {
    for (bool saved : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (saved ? ", saved" : ", fresh"));
      client_ = std::make_unique<RecordingClient>();
      const std::string file_name = std::filesystem::path(c.url).filename().string();
      std::string path;
      if (saved) {
        // Where an earlier run downloaded it.
        path = dir_.WriteFile("data/Kestrel/ZEL/Download/20240101120000/" + file_name,
                              c.error == ERROR_BAD_EXE_FORMAT ? "<html>error page</html>" : PackageScript(0, false));
        SaveSetting(L"update_file", Wide(path));
        SaveSetting(L"update_version", L"1.8.0.0");
      }
      SaveSetting(L"update_failed_version", L"");  // the fresh row's failure is not held against it
      const size_t errors = Errors().size();
      AnswerCheck(Offer(file_name, c.url));
      Start();
      // A saved matching package runs without a download (one request); a fresh one needs the
      // check and the download (two).
      ASSERT_TRUE(Completed(saved ? 1 : 2));
      EXPECT_EQ(client_->requests.size(), saved ? 1u : 2u);
      // For the fresh row, the path is the one the download request wrote to.
      if (!saved) path = Narrow(client_->requests[1].file);
      EXPECT_EQ(Setting(L"update_file"), L"");
      EXPECT_EQ(Setting(L"update_version"), L"");
      EXPECT_FALSE(std::filesystem::exists(path));
      const std::filesystem::path folder = std::filesystem::path(path).parent_path();
      EXPECT_FALSE(std::filesystem::exists(folder)) << "the package's download folder goes with it";
      EXPECT_TRUE(std::filesystem::exists(folder.parent_path())) << "the Download folder stays";
      ASSERT_EQ(Errors().size(), errors + 1);
      EXPECT_EQ(Errors()[errors], std::string("the ") + (saved ? "saved" : "downloaded") +
                                      " update package failed to start, error " + std::to_string(c.error) +
                                      "; the package is deleted and its version is not tried again for a day.");
      EXPECT_EQ(Setting(L"update_failed_version"), L"1.8.0.0");
      // The failed start still counts as handled, so the hourly tick sends no check.
      EXPECT_FALSE(HourlyTickChecks()) << "handled for the run";
      updater_.reset();
    }
  }
  // Neither kind of package ever ran.
  EXPECT_EQ(Runs(), 0u);
}

TEST_F(UpdaterTest, TheGuardIsCreatedOnceAndHeldBetweenChecks) {
  AnswerCheck(R"({"error_code":0,"update_flag":false})");
  Start();
  ASSERT_TRUE(Completed(1));
  EXPECT_TRUE(HourlyTickChecks());
  EXPECT_TRUE(HourlyTickChecks());
  EXPECT_EQ(client_->requests.size(), 3u);
  // Three checks share one guard handle, and destroying the updater closes it.
  EXPECT_EQ(win32::testing::MutexHandleCount(kUpdateMutexName), 1);
  updater_.reset();
  EXPECT_EQ(win32::testing::MutexHandleCount(kUpdateMutexName), 0);
}

TEST_F(UpdaterTest, NoCheckWhileAnotherProcessHoldsTheGuard) {
  AnswerCheck(R"({"error_code":0,"update_flag":false})");
  // A separate process creates the named guard; reading "created" makes sure it exists before
  // Start.
  auto holder = std::make_unique<win32::testing::ChildProcess>(WIN32_MUTEX_HOLDER,
                                                               std::vector<std::string>{Narrow(kUpdateMutexName)});
  ASSERT_EQ(holder->ReadLine(), "created");
  Start();
  EXPECT_FALSE(HourlyTickChecks());
  EXPECT_TRUE(client_->requests.empty());
  // The updater's own handle to the guard is closed at once.
  EXPECT_EQ(win32::testing::MutexHandleCount(kUpdateMutexName), 0) << "the new handle is closed at once";
  // Once the holder has exited with 0, the guard is free and the next tick checks.
  EXPECT_EQ(holder->Wait(), 0);
  EXPECT_TRUE(HourlyTickChecks());
}

TEST_F(UpdaterTest, UpdateDoneIsReportedEvenWithoutACheckAndEndsTheChecks) {
  AnswerCheck(R"({"error_code":0,"update_flag":false})");
  updater_ = std::make_unique<CUpdater>();
  dispatcher_->StartTimer(TIMER_UPDATE_CHECK, TIMER_UPDATE_CHECK_PERIOD_MS, updater_.get());
  updater_->SetServices(client_.get(), dispatcher_.get(), &receiver_);
  // MSG_UPDATE_DONE before any check reports ready once and ends all checks: CheckUpdate returns 0
  // and no tick sends a request.
  updater_->OnMessage(MSG_UPDATE_DONE, 0, 0);
  EXPECT_EQ(receiver_.ready, 1);
  EXPECT_EQ(updater_->CheckUpdate(), 0);
  EXPECT_FALSE(HourlyTickChecks());
}

TEST_F(UpdaterTest, AForeignCompletionDoesNothing) {
  AnswerCheck(R"({"error_code":0,"update_flag":false})");
  Start();
  ASSERT_TRUE(Completed(1));
  HttpResponse offer;
  offer.code = 0;
  offer.body = Offer("setup.exe", ServePackage("setup.exe", 0));
  // An id already answered and an unknown id 999 are both ignored, even though the body offers a
  // package.
  updater_->OnRequestComplete(client_->completions[0].id, &offer);  // answered already
  updater_->OnRequestComplete(999, &offer);
  EXPECT_EQ(client_->requests.size(), 1u);
  EXPECT_TRUE(HourlyTickChecks()) << "still idle";
}

TEST_F(UpdaterTest, DestroyingTheUpdaterMidCheckGivesNoCallback) {
  // The server never finishes this answer, so the check stays outstanding.
  TheServers().service.Answer(kCheckPath, Reply(200, "", Framing::kStall));
  Start();
  ASSERT_EQ(client_->requests.size(), 1u);
  updater_.reset();
  client_.reset();  // the stalled transfer is stopped; nothing reaches the updater
  // Delivers anything still queued before checking that nothing reached the receiver.
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(receiver_.ready, 0);
}

TEST_F(UpdaterTest, WithoutAFourPartVersionThereIsNeverACheck) {
  // Overrides the fixture's program path for this test only: with no four-part version there is no
  // request, and no guard handle is left.
  win32::testing::ExecutablePathScope unversioned(Wide(TheServers().app.Path("Unversioned")));
  AnswerCheck(Offer("setup.exe", ServePackage("setup.exe", 0)));
  Start();
  EXPECT_EQ(updater_->GetCurrentVersion(), L"");
  EXPECT_FALSE(HourlyTickChecks());
  EXPECT_TRUE(client_->requests.empty());
  EXPECT_EQ(win32::testing::MutexHandleCount(kUpdateMutexName), 0);
}

}  // namespace
