// "PrScrn.dll": PrScrn(a, b, c, d) lets the user capture a part of the
// screen and leaves the capture on the clipboard; true when it did.
#include <windows.h>

#include "prscrn_state.h"
#include "win32/module_table.h"

namespace prscrn {

State& GetState() {
  static State* state = new State;
  return *state;
}

}  // namespace prscrn

namespace {

BYTE __cdecl PrScrn(int a, int b, int c, int d) {
  prscrn::State& state = prscrn::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.calls.push_back({a, b, c, d});
  if (state.result) ++state.captures_on_clipboard;
  return state.result ? 1 : 0;
}

[[maybe_unused]] const bool registered = [] {
  win32::RegisterModule(L"PrScrn.dll", {{"PrScrn", win32::ExportOf(&PrScrn)}});
  return true;
}();

}  // namespace
