/*
 * Sets what PrScrn returns and reads back the calls and clipboard count it recorded, all through
 * the shared prscrn State under its mutex.
 */
#include "dlls/testing/prscrn_driver.h"

#include "dlls/src/prscrn_state.h"

namespace prscrn::testing {

void SetCaptureResult(bool captured) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  GetState().result = captured;
}

std::vector<std::array<int, 4>> Calls() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  // Returns a copy, so the caller can inspect it while further PrScrn calls keep appending.
  return GetState().calls;
}

int CapturesOnClipboard() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  return GetState().captures_on_clipboard;
}

void ResetPrScrn() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  GetState().result = false;
  GetState().calls.clear();
  GetState().captures_on_clipboard = 0;
}

}  // namespace prscrn::testing
