/*
 * Turns capturing in the shared debug-output state on for the object's life and off at its end,
 * and reads the captured texts from that state.
 */
#include "win32/testing/debug_output_driver.h"

#include "win32/debug_output.h"

namespace win32::testing {

DebugOutputCapture::DebugOutputCapture() { debug_output_internal::SetCapturing(true); }
DebugOutputCapture::~DebugOutputCapture() { debug_output_internal::SetCapturing(false); }

std::vector<std::string> DebugOutputCapture::Texts() const { return debug_output_internal::Captured(); }

}  // namespace win32::testing
