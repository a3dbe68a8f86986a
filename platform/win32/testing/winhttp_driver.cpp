/*
 * Replaces the shared proxy state that the current-user proxy query reports, each write under the
 * state's mutex. A write sets a given configuration, or a failure code on a blank state, or the
 * blank default.
 */
#include "win32/testing/winhttp_driver.h"

#include "win32/src/winhttp_state.h"

namespace win32::testing {

using winhttp_internal::ProxyState;

void SetIeProxyConfig(const IeProxyConfig& config) {
  std::lock_guard<std::mutex> lock(winhttp_internal::StateMutex());
  winhttp_internal::State() = ProxyState{0, config.auto_detect, config.auto_config_url, config.proxy,
                                         config.proxy_bypass};
}

void SetIeProxyFailure(DWORD error) {
  std::lock_guard<std::mutex> lock(winhttp_internal::StateMutex());
  // The state is blanked before the failure is set, so no earlier configuration lingers next to
  // the error.
  winhttp_internal::State() = ProxyState{};
  winhttp_internal::State().failure = error;
}

void ResetIeProxy() {
  std::lock_guard<std::mutex> lock(winhttp_internal::StateMutex());
  // A value-initialised state is the default that reports success with no proxy.
  winhttp_internal::State() = ProxyState{};
}

}  // namespace win32::testing
