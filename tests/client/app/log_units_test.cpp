// Every unit of the program's list of log units names itself exactly as
// listed, whatever folder its file lies in. The render-process units
// ("renderer\client_renderer", "renderer\wechat_renderer") are checked by
// their bridge tests, which read their records.
#include <glog/logging.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LogCapture.h"
#include "app/MainContext.h"
#include "base/log.h"
#include "browser/BrowserManager.h"
#include "browser/WechatBrowserWindow.h"
#include "services/HttpClient.h"
#include "wechat/WechatAccount.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

struct UnitCase {
  const char* unit;
  std::function<void()> write_record;
};

std::string UnitOf(const std::string& file) { return file.substr(0, file.rfind('.')); }

TEST(LogUnits, RecordsNameTheirUnitExactlyAsListed) {
  win32::testing::TempDir dir;
  const std::string program = dir.WriteFile("app/Client", "");
  win32::testing::ExecutablePathScope exe(std::wstring(program.begin(), program.end()));
  const UnitCase cases[] = {
      {"log",
       [] {
         auto* lists = new OldFileLists;
         lists->files.push_back(L"/nonexistent-zel-file");
         DeleteOldFilesThreadProc(lists);
       }},
      {"HttpClient", [] { CHttpClient().Request(HttpRequest{}, nullptr); }},
      {"MainContext", [] { CMainContext().OnStartUpdate(); }},  // no launcher anywhere
      {"BrowserManager", [] { CBrowserManager(nullptr).SwitchWechat("1001", "nobody"); }},
      {"Wechat",
       [] {
         CBrowserFileDownloader downloader;
         CWechatAccount(&downloader, nullptr, nullptr).OnMessages("[1]");
         CMainContext::DeleteInstance();
       }},
      {"WechatBrowserWindow", [] { CWechatBrowserWindow(nullptr, nullptr).OnJumpError(false, false); }},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.unit);
    test_support::LogCapture capture;
    c.write_record();
    const auto records = capture.Records();
    ASSERT_FALSE(records.empty());
    for (const auto& record : records) EXPECT_EQ(UnitOf(record.file), c.unit) << record.message;
  }
  win32::testing::ResetWindowing();
}

}  // namespace
