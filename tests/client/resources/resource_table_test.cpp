// The resource table linked into Client.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "win32/testing/resource_driver.h"

namespace {

std::string Data(LPCWSTR name, LPCWSTR type) {
  HRSRC resource = FindResourceW(nullptr, name, type);
  if (!resource) return std::string();
  const auto* data = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
  return std::string(data, SizeofResource(nullptr, resource));
}

TEST(ResourceTableTest, TheTitleAndTheIcons) {
  wchar_t title[100];
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 103, title, 100), 6);
  EXPECT_STREQ(title, L"Client");
  for (UINT id : {135u, 137u}) {
    SCOPED_TRACE(id);
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(win32::testing::DescribeIcon(icon).resource_id, id);
    EXPECT_EQ(Data(MAKEINTRESOURCEW(id), RT_GROUP_ICON).substr(0, 4), std::string("\0\0\1\0", 4)) << "an .ico file";
  }
}

TEST(ResourceTableTest, TheInjectedScriptIsUtf16WithAByteOrderMark) {
  const std::string script = Data(MAKEINTRESOURCEW(141), L"JS");
  ASSERT_GT(script.size(), 10000u);
  EXPECT_EQ(script.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(script.size() % 2, 0u);
}

TEST(ResourceTableTest, TheMainFrameSkinAndEveryImageItNames) {
  const std::string skin = Data(MAKEINTRESOURCEW(128), L"XML");
  ASSERT_EQ(skin.substr(0, 3), "\xEF\xBB\xBF") << "UTF-8 with a byte-order mark";
  EXPECT_NE(skin.find("<Window caption=\"0,0,0,40\" sizebox=\"6,6,6,6\" mininfo=\"1200,700\">"), std::string::npos);
  const std::regex image("res='([0-9]+)' restype='PNG'");
  int images = 0;
  for (std::sregex_iterator it(skin.begin(), skin.end(), image), end; it != end; ++it, ++images) {
    const int id = std::stoi((*it)[1]);
    SCOPED_TRACE(id);
    EXPECT_EQ(Data(MAKEINTRESOURCEW(id), L"PNG").substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
  EXPECT_GT(images, 15);
  EXPECT_EQ(Data(L"res/ico_refresh_default.gif", L"GIF").substr(0, 6), "GIF89a");
}

}  // namespace
