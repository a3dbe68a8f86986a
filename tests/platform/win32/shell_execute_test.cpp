// The shell's "open" answers as on Windows and every call is recorded.
#include <windows.h>

#include <gtest/gtest.h>

#include "win32/testing/shell_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

INT_PTR Code(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result); }

class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override { win32::testing::ClearShellExecuteLog(); }
  win32::testing::TempDir dir;
};

TEST_F(ShellExecuteTest, TheResultDependsOnVerbAndTarget) {
  const std::wstring program = dir.WPath("ZELClient.exe");
  dir.WriteFile("ZELClient.exe", "");
  struct Case {
    const char* name;
    const wchar_t* verb;
    std::wstring file;
    INT_PTR code;  // above 32: success
    DWORD error;
  };
  const Case cases[] = {
      {"open an existing program", L"open", program, 42, 0},
      {"default verb", nullptr, program, 42, 0},
      {"open a folder", L"open", dir.wpath(), 42, 0},
      {"open an address", L"open", L"https://example.com/page", 42, 0},
      {"missing file", L"open", dir.WPath("missing.exe"), SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"missing folder", L"open", dir.WPath("none/missing.exe"), SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {"unknown verb", L"print", program, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    const INT_PTR code = Code(ShellExecuteW(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOWDEFAULT));
    if (c.code > 32) {
      EXPECT_GT(code, 32);
    } else {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(win32::testing::ShellExecuteLog().size(), std::size(cases));
}

TEST_F(ShellExecuteTest, EveryCallIsRecordedAsMade) {
  dir.WriteFile("setup.exe", "");
  ShellExecuteW(nullptr, L"open", dir.WPath("setup.exe").c_str(), L"/S", dir.wpath().c_str(), SW_SHOWDEFAULT);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = L"/nowhere/setup.exe";
  info.nShow = SW_SHOW;
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(Code(info.hInstApp), SE_ERR_PNF);
  EXPECT_EQ(info.hProcess, nullptr);

  const auto log = win32::testing::ShellExecuteLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].ex);
  EXPECT_EQ(log[0].verb, L"open");
  EXPECT_EQ(log[0].file, dir.WPath("setup.exe"));
  EXPECT_EQ(log[0].parameters, L"/S");
  EXPECT_EQ(log[0].directory, dir.wpath());
  EXPECT_EQ(log[0].show, SW_SHOWDEFAULT);
  EXPECT_TRUE(log[1].ex);
  EXPECT_EQ(log[1].verb, L"runas");
  EXPECT_EQ(log[1].mask, static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS));
}

TEST_F(ShellExecuteTest, AConfiguredFailureAppliesToEveryCall) {
  dir.WriteFile("ZELClient.exe", "");
  win32::testing::ShellExecuteFailureScope failing(SE_ERR_ACCESSDENIED);
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"open", dir.WPath("ZELClient.exe").c_str(), nullptr, nullptr, SW_SHOW)),
            SE_ERR_ACCESSDENIED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SHELLEXECUTEINFOW info = {};
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(win32::testing::ShellExecuteLog().size(), 1u);
}

}  // namespace
