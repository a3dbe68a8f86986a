/*
 * Checks how ClientApp sorts processes by the "type" switch, and what the browser application adds
 * to the global command line. Each browser case sets a fake process command line, runs
 * CefExecuteProcess, which returns -1 for the browser process and 0 for a sub-process, then
 * initializes CEF and reads the resulting switches; TearDown resets CEF between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/client_app_browser.h"
#include "cef/testing/cef_driver.h"

namespace {

using client::ClientApp;

struct ProcessCase {
  const char* command_line;
  ClientApp::ProcessType type;
};

TEST(ClientAppTest, ProcessTypeComesFromTheTypeSwitch) {
  // The switch name matches regardless of case but the value does not: "Renderer", an empty value
  // and a missing value all count as other processes.
  const ProcessCase cases[] = {
      {"Client.exe", ClientApp::BrowserProcess},
      {"Client.exe --lang=zh-CN", ClientApp::BrowserProcess},
      {"Client.exe --type=renderer", ClientApp::RendererProcess},
      {"Client.exe --Type=renderer", ClientApp::RendererProcess},
      {"Client.exe --type=Renderer", ClientApp::OtherProcess},
      {"Client.exe --type=", ClientApp::OtherProcess},
      {"Client.exe --type", ClientApp::OtherProcess},
      {"Client.exe --type=gpu-process", ClientApp::OtherProcess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command_line);
    auto command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromString(c.command_line);
    EXPECT_EQ(c.type, ClientApp::GetProcessType(command_line));
  }
}

class ClientAppBrowserTest : public ::testing::Test {
 protected:
  void TearDown() override { cef::testing::ResetCef(); }

  static std::vector<std::string> Switches() {
    std::vector<CefString> argv;
    CefCommandLine::GetGlobalCommandLine()->GetArgv(argv);
    std::vector<std::string> switches;
    // Skips argv[0], the program name.
    for (size_t i = 1; i < argv.size(); ++i) switches.push_back(argv[i].ToString());
    return switches;
  }
};

TEST_F(ClientAppBrowserTest, BrowserProcessTurnsGpuOffAndTouchesTheCookieManager) {
  cef::testing::SetProcessCommandLine(L"Client.exe --lang=zh-CN");
  CefRefPtr<ClientApp> app = new client::ClientAppBrowser();
  // In the browser process, two GPU switches are appended after the existing ones, the cookie
  // manager is requested once, and there is no render-process handler.
  EXPECT_EQ(-1, CefExecuteProcess(CefMainArgs(), app, nullptr));
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), app, nullptr));
  EXPECT_EQ((std::vector<std::string>{"--lang=zh-CN", "--disable-gpu", "--disable-gpu-compositing"}), Switches());
  EXPECT_EQ(1, cef::testing::CookieManagerRequests());
  EXPECT_EQ(nullptr, app->GetRenderProcessHandler());
}

// Sub-processes that get the browser application append nothing. An empty
// "type" is taken by CEF for the browser process, which does get them.
TEST_F(ClientAppBrowserTest, SubProcessesKeepTheirCommandLine) {
  // Sub-processes return 0 and keep their single switch, and none of them asks for the cookie
  // manager.
  for (const wchar_t* command_line : {L"Client.exe --type=gpu-process", L"Client.exe --type=Renderer"}) {
    cef::testing::SetProcessCommandLine(command_line);
    CefRefPtr<CefApp> app = new client::ClientAppBrowser();
    EXPECT_EQ(0, CefExecuteProcess(CefMainArgs(), app, nullptr));
    EXPECT_EQ(1u, Switches().size());
  }
  EXPECT_EQ(0, cef::testing::CookieManagerRequests());

  // An empty "type" is taken as the browser process, so the switch stays as "--type" with the GPU
  // switches after it.
  cef::testing::SetProcessCommandLine(L"Client.exe --type=");
  CefRefPtr<CefApp> app = new client::ClientAppBrowser();
  EXPECT_EQ(-1, CefExecuteProcess(CefMainArgs(), app, nullptr));
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), app, nullptr));
  EXPECT_EQ((std::vector<std::string>{"--type", "--disable-gpu", "--disable-gpu-compositing"}), Switches());
}

}  // namespace
