/*
 * Checks Cryptdll.dll's exported MD5 functions, resolved by name in the fixture, against known
 * digests. Each text is fed whole and again in 7-byte pieces. Another test pins the context
 * record's layout and bit counter. The last checks that the module test driver can hide the module
 * or a single export, but only while its scope object lives.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "win32/testing/module_driver.h"

namespace {

// The caller-allocated record the exports read and write. The bit count is two ULONGs, low word
// first, then four state words and a 64-byte block buffer. MD5Final leaves the digest in the last
// field.
struct Md5Context {
  ULONG count[2];
  ULONG state[4];
  unsigned char buffer[64];
  unsigned char digest[16];
};
using Md5InitFn = void(WINAPI*)(Md5Context*);
using Md5UpdateFn = void(WINAPI*)(Md5Context*, const unsigned char*, unsigned int);
using Md5FinalFn = void(WINAPI*)(Md5Context*);

// Formats the 16 digest bytes as 32 lowercase hex digits; two needs room for two digits plus the
// terminator.
std::string Hex(const unsigned char* digest) {
  std::string out;
  char two[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    out += two;
  }
  return out;
}

class CryptdllTest : public ::testing::Test {
 protected:
  // An ASSERT failure in SetUp skips the test body, so the bodies call the pointers without
  // checking them.
  void SetUp() override {
    module = LoadLibraryW(L"Cryptdll.dll");
    ASSERT_NE(module, nullptr);
    init = reinterpret_cast<Md5InitFn>(GetProcAddress(module, "MD5Init"));
    update = reinterpret_cast<Md5UpdateFn>(GetProcAddress(module, "MD5Update"));
    final = reinterpret_cast<Md5FinalFn>(GetProcAddress(module, "MD5Final"));
    ASSERT_TRUE(init && update && final);
  }
  void TearDown() override { FreeLibrary(module); }

  HMODULE module = nullptr;
  Md5InitFn init = nullptr;
  Md5UpdateFn update = nullptr;
  Md5FinalFn final = nullptr;
};

// RFC 1321, appendix A.5; each text fed whole, then in pieces of 7 bytes.
TEST_F(CryptdllTest, DigestsMatchTheRfcTestSuite) {
  struct Case {
    const char* text;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.text);
    const size_t length = std::strlen(c.text);
    Md5Context whole = {};
    init(&whole);
    update(&whole, bytes, static_cast<unsigned int>(length));
    final(&whole);
    EXPECT_EQ(Hex(whole.digest), c.md5) << c.text;

    Md5Context pieces = {};
    init(&pieces);
    // An 80-byte text goes in as 11 pieces of 7 and one of 3. The empty text makes no update call,
    // leaving just init and final.
    for (size_t at = 0; at < length; at += 7) update(&pieces, bytes + at, static_cast<unsigned int>(std::min<size_t>(7, length - at)));
    final(&pieces);
    EXPECT_EQ(Hex(pieces.digest), c.md5) << c.text;
  }
}

TEST_F(CryptdllTest, ContextKeepsTheBitCountAndDigestAfter88Bytes) {
  // count, state and buffer take 8 + 16 + 64 = 88 bytes ahead of digest.
  static_assert(offsetof(Md5Context, digest) == 88, "layout of the context record");
  Md5Context context = {};
  init(&context);
  // MD5's standard first initial state word.
  EXPECT_EQ(context.state[0], 0x67452301u);
  const unsigned char bytes[100] = {};
  update(&context, bytes, sizeof bytes);
  // The count is in bits: 100 bytes × 8 = 800 fits in the low word, so the high word stays 0.
  EXPECT_EQ(context.count[0], 800u);
  EXPECT_EQ(context.count[1], 0u);
}

TEST(CryptdllModule, CanBeTakenAwayForTests) {
  {
    win32::testing::HiddenModuleScope hidden(L"Cryptdll.dll");
    EXPECT_EQ(LoadLibraryW(L"Cryptdll.dll"), nullptr);
  }
  HMODULE module = LoadLibraryW(L"Cryptdll.dll");
  ASSERT_NE(module, nullptr);
  {
    win32::testing::HiddenExportScope hidden(L"Cryptdll.dll", "MD5Final");
    EXPECT_EQ(GetProcAddress(module, "MD5Final"), nullptr);
  }
  // Once the export scope ends the export is visible again through the handle loaded earlier.
  EXPECT_NE(GetProcAddress(module, "MD5Final"), nullptr);
  FreeLibrary(module);
}

}  // namespace
