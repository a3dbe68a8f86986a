// Test driver of the screen-capture stand-in: what the user does when the
// program starts a capture, and what was left on the clipboard.
#pragma once

#include <array>
#include <vector>

namespace prscrn::testing {

// True: the user captures an area (left on the clipboard); false: cancels.
void SetCaptureResult(bool captured);
// Arguments of every call, in order.
std::vector<std::array<int, 4>> Calls();
// Captures placed on the clipboard so far.
int CapturesOnClipboard();
// Cancelling captures, no calls, empty clipboard.
void ResetPrScrn();

}  // namespace prscrn::testing
