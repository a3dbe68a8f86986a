// GetCommandLineW joins the process's arguments as Windows quotes them.
#include <windows.h>

#include <gtest/gtest.h>

#include "win32/testing/command_line_driver.h"

namespace {

TEST(CommandLineTest, ArgumentsAreQuotedAsWindowsQuotesThem) {
  struct Case {
    std::wstring argument;
    std::wstring quoted;
  };
  // Arguments without a blank or a quote stay as they are, even with a trailing backslash. Quoting
  // wraps the argument and escapes each quote with a backslash. Backslashes are doubled only
  // before a quote or the closing quote, as in a\"b becoming "a\\\"b".
  const Case cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"with blank", L"\"with blank\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\dir\\", L"C:\\dir\\"},
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argument));
    EXPECT_EQ(win32::QuoteCommandLineArgument(c.argument), c.quoted);
  }
}

// CommandLineScope replaces the process line only while it is in scope; afterwards the own line,
// which contains the program name, is back.
TEST(CommandLineTest, TheProcessLineStartsWithTheProgramAndTheDriverCanReplaceIt) {
  const std::wstring own = GetCommandLineW();
  EXPECT_NE(own.find(L"win32_tests"), std::wstring::npos);
  {
    win32::testing::CommandLineScope line(L"Client --type=renderer");
    EXPECT_STREQ(GetCommandLineW(), L"Client --type=renderer");
  }
  EXPECT_EQ(GetCommandLineW(), own);
}

}  // namespace
