/*
 * Checks that WinHttpGetIEProxyConfigForCurrentUser answers from whatever was set through the
 * win32::testing driver. The cases are nothing configured, configured texts, configured failures,
 * a null argument and a call from another thread. The fixture's destructor resets the driver after
 * each test, so a configuration or failure set in one test never reaches the next.
 */
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "win32/testing/winhttp_driver.h"

namespace {

using win32::testing::IeProxyConfig;

// Turns a null pointer into the text "<null>", so a mismatch prints readably and no std::wstring
// is ever built from null.
std::wstring TextOf(LPCWSTR text) { return text ? std::wstring(text) : std::wstring(L"<null>"); }

// The caller owns the three strings of a successful call and releases each of them with
// GlobalFree.
void FreeConfig(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) {
  GlobalFree(config->lpszAutoConfigUrl);
  GlobalFree(config->lpszProxy);
  GlobalFree(config->lpszProxyBypass);
}

class WinHttpProxyTest : public ::testing::Test {
 protected:
  ~WinHttpProxyTest() override { win32::testing::ResetIeProxy(); }
};

// Without configuration the call succeeds and reports no proxy at all.
TEST_F(WinHttpProxyTest, DefaultIsSuccessWithoutProxy) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config;
  ASSERT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(&config));
  EXPECT_FALSE(config.fAutoDetect);
  EXPECT_EQ(config.lpszAutoConfigUrl, nullptr);
  EXPECT_EQ(config.lpszProxy, nullptr);
  EXPECT_EQ(config.lpszProxyBypass, nullptr);
}

// Configured texts come back as separate blocks for GlobalFree; empty ones as null.
TEST_F(WinHttpProxyTest, ReportsConfiguredTexts) {
  // The empty bypass text is expected back as null, not as an empty string (see the check below).
  win32::testing::SetIeProxyConfig(IeProxyConfig{true, L"http://wpad/proxy.pac", L"127.0.0.1:3128", L""});
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config;
  ASSERT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(&config));
  EXPECT_TRUE(config.fAutoDetect);
  EXPECT_EQ(TextOf(config.lpszAutoConfigUrl), L"http://wpad/proxy.pac");
  EXPECT_EQ(TextOf(config.lpszProxy), L"127.0.0.1:3128");
  EXPECT_EQ(config.lpszProxyBypass, nullptr);
  FreeConfig(&config);
}

// A configured failure: FALSE, the code in GetLastError, the structure untouched.
TEST_F(WinHttpProxyTest, FailureSetsLastError) {
  for (DWORD code : {static_cast<DWORD>(ERROR_FILE_NOT_FOUND), static_cast<DWORD>(ERROR_WINHTTP_INTERNAL_ERROR),
                     static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)}) {
    win32::testing::SetIeProxyFailure(code);
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
    // 7 is a marker: after a failed call it must still be there, which shows the call wrote
    // nothing into the structure.
    config.fAutoDetect = 7;
    // Cleared first, so a matching code can only have come from the call itself.
    SetLastError(0);
    EXPECT_FALSE(WinHttpGetIEProxyConfigForCurrentUser(&config));
    EXPECT_EQ(GetLastError(), code);
    EXPECT_EQ(config.fAutoDetect, 7);
  }
  // After the reset the same call succeeds again, so a configured failure lasts only until the
  // driver is reset.
  win32::testing::ResetIeProxy();
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config;
  EXPECT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(&config));
}

TEST_F(WinHttpProxyTest, NullArgumentIsInvalidParameter) {
  EXPECT_FALSE(WinHttpGetIEProxyConfigForCurrentUser(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Workers ask from their own threads.
TEST_F(WinHttpProxyTest, AnswersOnAnyThread) {
  win32::testing::SetIeProxyConfig(IeProxyConfig{false, L"", L"proxy:8080", L""});
  std::wstring seen;
  std::thread([&] {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
    if (WinHttpGetIEProxyConfigForCurrentUser(&config)) seen = TextOf(config.lpszProxy);
    FreeConfig(&config);
  }).join();
  EXPECT_EQ(seen, L"proxy:8080");
}

}  // namespace
