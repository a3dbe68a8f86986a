// Registered messages and atoms behave as on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Registered message numbers lie in 0xC000 to 0xFFFF, and names that differ only in case get the
// same number.
TEST(RegisteredMessage, SameNameGivesTheSameNumberWithoutRegardToCase) {
  const UINT tray = RegisterWindowMessageW(L"Kestrel_ZEL{16DA7163-C950-4D6A-B083-3C69D4E2E572}");
  EXPECT_GE(tray, 0xC000u);
  EXPECT_LE(tray, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageW(L"kestrel_zel{16da7163-c950-4d6a-b083-3c69d4e2e572}"), tray);
  const UINT other = RegisterWindowMessageW(L"Another message");
  EXPECT_NE(other, tray);
  EXPECT_GE(other, 0xC000u);
}

TEST(RegisteredMessage, InvalidNamesAreRefused) {
  const std::wstring too_long(256, L'x');
  // A null name, an empty name and a 256-character name are all refused with
  // ERROR_INVALID_PARAMETER, while 255 characters are still accepted.
  for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"", too_long.c_str()}) {
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessageW(name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_NE(RegisterWindowMessageW(std::wstring(255, L'x').c_str()), 0u);
}

// Each add raises the count and each delete lowers it, returning 0 on success. The name is found
// until the second delete, and a third delete fails by returning the atom itself.
TEST(GlobalAtom, IsReferenceCountedAndFoundWithoutRegardToCase) {
  const ATOM atom = GlobalAddAtomW(L"ZELScreenshot");
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(GlobalAddAtomW(L"zelscreenshot"), atom);
  EXPECT_EQ(GlobalFindAtomW(L"ZELSCREENSHOT"), atom);
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomW(L"ZELScreenshot"), atom) << "one reference is left";
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomW(L"ZELScreenshot"), 0);
  EXPECT_EQ(GlobalDeleteAtom(atom), atom) << "an atom that is gone cannot be deleted";
}

TEST(GlobalAtom, IsNotARegisteredMessage) {
  const UINT message = RegisterWindowMessageW(L"Shared name");
  // A registered message name is not visible as a global atom, and adding the atom afterwards does
  // not change the message's number.
  EXPECT_EQ(GlobalFindAtomW(L"Shared name"), 0) << "the global table is a table of its own";
  const ATOM atom = GlobalAddAtomW(L"Shared name");
  EXPECT_NE(atom, 0);
  EXPECT_EQ(RegisterWindowMessageW(L"Shared name"), message);
  GlobalDeleteAtom(atom);
}

}  // namespace
