// Test driver: the proxy configuration that WinHttpGetIEProxyConfigForCurrentUser reports.
#pragma once

#include <string>

#include "win32/base.h"

namespace win32::testing {

struct IeProxyConfig {
  bool auto_detect = false;
  std::wstring auto_config_url;  // empty texts are reported as null
  std::wstring proxy;
  std::wstring proxy_bypass;
};

// Reports this configuration from now on.
void SetIeProxyConfig(const IeProxyConfig& config);
// Makes the call fail with this error code from now on.
void SetIeProxyFailure(DWORD error);
// Back to the default: success without any proxy.
void ResetIeProxy();

}  // namespace win32::testing
