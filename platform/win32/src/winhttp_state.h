// The proxy configuration behind the WinHTTP stand-in, shared with its driver.
#pragma once

#include <mutex>
#include <string>

#include "win32/base.h"

namespace win32::winhttp_internal {

struct ProxyState {
  DWORD failure = 0;  // non-zero: the call fails with this code
  bool auto_detect = false;
  std::wstring auto_config_url;
  std::wstring proxy;
  std::wstring proxy_bypass;
};

std::mutex& StateMutex();
ProxyState& State();

}  // namespace win32::winhttp_internal
