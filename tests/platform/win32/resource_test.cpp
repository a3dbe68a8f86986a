// Resources of a module are found by type and id or name, as on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win32/testing/resource_driver.h"

namespace {

// The XML and GIF entries both point at kSkin, so every found resource is compared against its
// bytes; sizeof minus 1 drops the literal's terminator.
const unsigned char kSkin[] = "<Window/>";
const unsigned char kIcon[] = {0, 0, 1, 0};
// Stored as UTF-8 bytes without the terminator; LoadStringW returns it as 10 wide characters: 7
// for "Client " and 3 for the last word.
const char kTitle[] = "Client 客户端";

// Registered under a null module, which the tests reach both through a null module and through
// GetModuleHandleW(nullptr).
const win32::ResourceEntry kEntries[] = {
    {L"XML", MAKEINTRESOURCEW(128), kSkin, sizeof kSkin - 1},
    {L"GIF", L"res/spin.gif", kSkin, 3},
    {RT_GROUP_ICON, MAKEINTRESOURCEW(135), kIcon, sizeof kIcon},
    {RT_GROUP_ICON, MAKEINTRESOURCEW(137), kIcon, sizeof kIcon},
    {RT_STRING, MAKEINTRESOURCEW(103), reinterpret_cast<const unsigned char*>(kTitle), sizeof kTitle - 1},
};

class ResourceTest : public ::testing::Test {
 protected:
  // Registered once for the whole suite, before any test runs.
  static void SetUpTestSuite() { win32::RegisterResources(nullptr, kEntries, std::size(kEntries)); }
};

TEST_F(ResourceTest, ResourcesAreFoundByTypeAndIdOrName) {
  struct Case {
    const char* name;
    HMODULE module;
    LPCWSTR resource;
    LPCWSTR type;
    size_t size;  // 0: not found
    DWORD error;
  };
  const HMODULE program = GetModuleHandleW(nullptr);
  // Found resources are checked by size and bytes against kSkin. A missing resource gives
  // ERROR_RESOURCE_NAME_NOT_FOUND when its type exists and ERROR_RESOURCE_TYPE_NOT_FOUND when it
  // does not, and a module with nothing registered counts as having no types.
  const Case cases[] = {
      {"id with the program's handle", program, MAKEINTRESOURCEW(128), L"XML", 9, 0},
      {"null module is the program", nullptr, MAKEINTRESOURCEW(128), L"XML", 9, 0},
      {"type name without regard to case", nullptr, MAKEINTRESOURCEW(128), L"xml", 9, 0},
      {"id written as #text", nullptr, L"#128", L"XML", 9, 0},
      {"name without regard to case", nullptr, L"RES/Spin.GIF", L"GIF", 3, 0},
      {"unknown id of a known type", nullptr, MAKEINTRESOURCEW(129), L"XML", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"unknown type", nullptr, MAKEINTRESOURCEW(128), L"PNG", 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"another module has none", reinterpret_cast<HMODULE>(0x7777), MAKEINTRESOURCEW(128), L"XML", 0,
       ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a stale error from an earlier case cannot pass the check.
    SetLastError(0);
    HRSRC found = FindResourceW(c.module, c.resource, c.type);
    if (!c.size) {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(found, nullptr);
    // The case's module, null or the program's handle, is passed on, and both give size 9 for id
    // 128.
    EXPECT_EQ(SizeofResource(c.module, found), c.size);
    const void* data = LockResource(LoadResource(c.module, found));
    EXPECT_EQ(std::memcmp(data, kSkin, c.size), 0);
  }
}

TEST_F(ResourceTest, StringsAreCopiedTruncatedOrLentAsOnWindows) {
  wchar_t buffer[100];
  // The count is in wide characters without the terminator.
  EXPECT_EQ(LoadStringW(nullptr, 103, buffer, 100), 10);
  EXPECT_STREQ(buffer, L"Client 客户端");
  // A four-unit buffer holds three characters and the terminator, so 3 is returned.
  EXPECT_EQ(LoadStringW(nullptr, 103, buffer, 4), 3);
  EXPECT_STREQ(buffer, L"Cli");
  const wchar_t* lent = nullptr;
  // Size 0 turns the buffer into a place for a pointer to the string's own storage, so the string
  // is read with the returned length of 10.
  EXPECT_EQ(LoadStringW(nullptr, 103, reinterpret_cast<LPWSTR>(&lent), 0), 10);
  EXPECT_EQ(std::wstring(lent, 10), L"Client 客户端");
  // A missing id returns 0 and leaves an empty string in the buffer.
  EXPECT_EQ(LoadStringW(nullptr, 104, buffer, 100), 0);
  EXPECT_STREQ(buffer, L"");
}

TEST_F(ResourceTest, LoadIconSharesOneHandleAndLoadImageMakesNewOnes) {
  const HMODULE program = GetModuleHandleW(nullptr);
  HICON shared = LoadIconW(program, MAKEINTRESOURCEW(135));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(135)), shared);
  // DestroyIcon succeeds on the shared handle, yet the icon stays live, since LoadIconW hands out
  // the same handle each time.
  EXPECT_TRUE(DestroyIcon(shared));
  EXPECT_TRUE(win32::testing::DescribeIcon(shared).live);

  // LoadImageW makes a new owned icon on each call, so two calls give different handles and raise
  // the owned count by 2.
  const size_t owned = win32::testing::OwnedIconCount();
  auto alternate = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(137), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(alternate, nullptr);
  EXPECT_NE(LoadImageW(program, MAKEINTRESOURCEW(137), IMAGE_ICON, 16, 16, 0), alternate);
  EXPECT_EQ(win32::testing::DescribeIcon(alternate).resource_id, 137u);
  EXPECT_EQ(win32::testing::OwnedIconCount(), owned + 2);
  EXPECT_TRUE(DestroyIcon(alternate));
  EXPECT_FALSE(win32::testing::DescribeIcon(alternate).live);
  // A destroyed owned icon is no longer live, and a second destroy fails.
  EXPECT_FALSE(DestroyIcon(alternate));

  // Id 136 was never registered.
  EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(136)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // An icon resource does not load as IMAGE_BITMAP.
  EXPECT_EQ(LoadImageW(program, MAKEINTRESOURCEW(135), IMAGE_BITMAP, 0, 0, 0), nullptr);
  // A null module holds only the system icons.
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(135)), nullptr);
  EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
}

// The driver hides a resource or empties it for a while; afterwards it is
// as registered.
TEST_F(ResourceTest, ADriverScopeHidesOrEmptiesAResource) {
  using Scope = win32::testing::ResourceChangeScope;
  {
    Scope hidden(MAKEINTRESOURCEW(128), L"XML", Scope::kHidden);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(128), L"XML"), nullptr);
    // The hidden entry is the only XML resource, so its whole type disappears and the error names
    // the type, not the name.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND)) << "the only XML resource";
    EXPECT_NE(FindResourceW(nullptr, L"res/spin.gif", L"GIF"), nullptr) << "others stay";
  }
  {
    // The scope names its entry the same ways FindResourceW does: "#128" and lowercase "xml" still
    // mean the XML resource with id 128.
    Scope empty(L"#128", L"xml", Scope::kEmpty);
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(128), L"XML");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), 0u);
  }
  {
    Scope empty(MAKEINTRESOURCEW(103), RT_STRING, Scope::kEmpty);
    Scope hidden(MAKEINTRESOURCEW(135), RT_GROUP_ICON, Scope::kHidden);
    // A scope may name an id that was never registered.
    Scope unknown(MAKEINTRESOURCEW(999), L"XML", Scope::kHidden);
    wchar_t buffer[100];
    EXPECT_EQ(LoadStringW(nullptr, 103, buffer, 100), 0);
    EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(135)), nullptr);
  }
  // Once every scope has closed, the XML resource has its registered size again, and the string
  // and icon load again.
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(128), L"XML");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, found), sizeof kSkin - 1);
  wchar_t buffer[100];
  EXPECT_EQ(LoadStringW(nullptr, 103, buffer, 100), 10);
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(135)), nullptr);
}

TEST_F(ResourceTest, OnlyTheSystemArrowCursorExists) {
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
  // Only IDC_ARROW exists: any other id with a null module gives null, and the program's own
  // module has no arrow cursor at all.
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)), nullptr);
  EXPECT_EQ(LoadCursorW(GetModuleHandleW(nullptr), IDC_ARROW), nullptr);
}

}  // namespace
