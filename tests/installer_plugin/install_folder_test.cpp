// Which program paths lie in the install folder, with the long-path prefix
// that resolved Windows paths carry and Windows' letter-case rule.
#include "InstallFolder.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs a path with what WithoutLongPathPrefix must return. A leading "\\?\" is dropped,
// and "\\?\UNC\" becomes the two separators of a UNC path, so "\\?\UNC\server\share\ZEL" gives
// "\\server\share\ZEL". A path without that whole prefix comes back as it is: a bare "\\?", a
// "\\.\" device path, a plain UNC path and the empty string.
TEST(InstallFolder, TheLongPathPrefixGoesAndUncPathsKeepTheirTwoSeparators) {
  const struct {
    const wchar_t* path;
    const wchar_t* bare;
  } cases[] = {
      {L"\\\\?\\C:\\Program Files\\ZEL", L"C:\\Program Files\\ZEL"},
      {L"\\\\?\\UNC\\server\\share\\ZEL", L"\\\\server\\share\\ZEL"},
      {L"\\\\?\\/tmp/install", L"/tmp/install"},
      {L"C:\\ZEL", L"C:\\ZEL"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\?", L"\\\\?"},
      {L"\\\\.\\C:\\ZEL", L"\\\\.\\C:\\ZEL"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    // The trace names a failing case only by its path's length.
    SCOPED_TRACE(testing::Message() << std::wstring(c.path).size());
    EXPECT_EQ(WithoutLongPathPrefix(c.path), c.bare);
  }
}

// Each case is checked twice, with letter case compared exactly (false) and ignored (true). The
// path must go on past the folder with a separator, so "C:\ZELClient\Client.exe" is not in
// "C:\ZEL" and the folder is not inside itself. A trailing separator or long-path prefix on either
// side still matches. An empty path or folder is never inside, while "/x" is inside "/".
TEST(InstallFolder, APathIsInsideWhenItBeginsWithTheFolderAndASeparator) {
  const struct {
    const wchar_t* path;
    const wchar_t* folder;
    bool exact_case;   // inside where letter case tells names apart
    bool ignore_case;  // inside on Windows
  } cases[] = {
      {L"C:\\ZEL\\1.0.0.1\\Client.exe", L"C:\\ZEL", true, true},
      {L"C:\\ZEL\\1.0.0.1\\Client.exe", L"\\\\?\\C:\\ZEL", true, true},
      {L"\\\\?\\C:\\ZEL\\Client.exe", L"C:\\ZEL\\", true, true},
      {L"\\\\server\\share\\ZEL\\Client.exe", L"\\\\?\\UNC\\server\\share\\ZEL", true, true},
      {L"c:\\zel\\1.0.0.1\\Client.exe", L"\\\\?\\C:\\ZEL", false, true},
      {L"C:\\Program Files\\zel\\Client.exe", L"c:\\program files\\ZEL", false, true},
      {L"C:\\ZELClient\\Client.exe", L"C:\\ZEL", false, false},
      {L"C:\\ZEL", L"C:\\ZEL", false, false},
      {L"D:\\ZEL\\Client.exe", L"C:\\ZEL", false, false},
      {L"C:\\ZEL\\Client.exe", L"", false, false},
      {L"", L"C:\\ZEL", false, false},
      {L"/opt/app/x", L"\\\\?\\/opt/app", true, true},
      {L"/x", L"/", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.path).size() << " in " << std::wstring(c.folder).size());
    EXPECT_EQ(IsInsideFolder(c.path, c.folder, false), c.exact_case);
    EXPECT_EQ(IsInsideFolder(c.path, c.folder, true), c.ignore_case);
  }
}

}  // namespace
