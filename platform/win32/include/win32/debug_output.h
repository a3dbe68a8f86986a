// Keeping the texts of OutputDebugStringW/A (win32/thread.h).
#pragma once

#include <string>
#include <vector>

namespace win32::debug_output_internal {
// While capturing, every text written is kept (as UTF-8, one per call).
void SetCapturing(bool capturing);
std::vector<std::string> Captured();
}  // namespace win32::debug_output_internal
