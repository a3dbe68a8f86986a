// A version-check address that does not begin with "https://" is refused.
// The address table is read once per process, hence a program of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "LogCapture.h"
#include "app/MainContext.h"
#include "services/Updater.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

// Records instead of sending. Any request makes sent non-zero, and the returned id is the running
// count.
class NoRequests : public IAsyncHttpClient {
 public:
  int Request(const HttpRequest&, IEventReceiver*) override { return ++sent; }
  void CancelReceiver(IEventReceiver*) override {}
  int sent = 0;
};

TEST(UpdaterAddressTest, AnAddressWithoutHttpsIsRefused) {
  win32::testing::TempDir dir;
  dir.WriteFile("app/test.ini", "[url]\nupgrade=http://127.0.0.1:1/v1/gl/zel_client_ver_check?\n");
  // A link to this test binary named "Client" in the folder that holds "test.ini", so the updater
  // reads that ini's http upgrade address.
  std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), dir.Path("app/Client"));
  const std::string program = dir.Path("app/Client");
  win32::testing::ExecutablePathScope exe(std::wstring(program.begin(), program.end()));
  win32::testing::EnvScope runtime("XDG_RUNTIME_DIR", dir.MakeDir("runtime").c_str());
  test_support::LogCapture log;
  NoRequests client;
  {
    CUpdater updater;
    updater.SetServices(&client, nullptr, nullptr);
    // The http address is refused, so the check returns 0 without calling the client.
    EXPECT_EQ(updater.CheckUpdate(), 0);
  }
  EXPECT_EQ(client.sent, 0);
  // Exactly one ERROR record in the whole run, with the refusal text below.
  const auto errors = log.Find(google::GLOG_ERROR, "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "update check refused: the version-check address does not begin with https://");
  // Clears the singleton and the windowing state, so nothing carries over to later tests in the
  // process.
  CMainContext::DeleteInstance();
  win32::testing::ResetWindowing();
}

}  // namespace
