// Test driver: what the program writes with OutputDebugStringW/A.
#pragma once

#include <string>
#include <vector>

namespace win32::testing {

// Keeps every debug output text written while it lives, one per call.
class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // The texts so far, as UTF-8, in the order they were written.
  std::vector<std::string> Texts() const;
};

}  // namespace win32::testing
