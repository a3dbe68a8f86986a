/*
 * Answers the current user's proxy query from one shared ProxyState kept behind a mutex, which a
 * driver can set. The state is copied under the lock, then each text is copied into GlobalAlloc
 * memory for the caller; a non-zero failure code makes the call fail with that code instead.
 */
#include <windows.h>
#include <winhttp.h>

#include <cwchar>
#include <mutex>
#include <string>

#include "winhttp_state.h"

namespace win32::winhttp_internal {

std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}

ProxyState& State() {
  static ProxyState state;
  return state;
}

}  // namespace win32::winhttp_internal

namespace {

// A GlobalAlloc copy of the text; null for an empty text.
LPWSTR GlobalCopy(const std::wstring& text, bool* failed) {
  // An empty text gives null rather than an empty string, so unset fields reach the caller as
  // null.
  if (text.empty()) return nullptr;
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(wchar_t)));
  if (!copy) {
    *failed = true;
    return nullptr;
  }
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) {
  using namespace win32::winhttp_internal;
  if (!config) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ProxyState state;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    // A copy is taken so the allocations below run without the lock held.
    state = State();
  }
  if (state.failure != 0) {
    SetLastError(state.failure);
    return FALSE;
  }
  // All three copies report to this one flag, so any failed allocation frees every copy and leaves
  // *config untouched.
  bool failed = false;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG result = {};
  result.fAutoDetect = state.auto_detect ? TRUE : FALSE;
  result.lpszAutoConfigUrl = GlobalCopy(state.auto_config_url, &failed);
  result.lpszProxy = GlobalCopy(state.proxy, &failed);
  result.lpszProxyBypass = GlobalCopy(state.proxy_bypass, &failed);
  if (failed) {
    GlobalFree(result.lpszAutoConfigUrl);
    GlobalFree(result.lpszProxy);
    GlobalFree(result.lpszProxyBypass);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *config = result;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
