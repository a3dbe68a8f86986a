// Test driver: the command line that GetCommandLineW reports.
#pragma once

#include <string>

namespace win32::testing {

// GetCommandLineW gives `text` while the scope lives.
class CommandLineScope {
 public:
  explicit CommandLineScope(const std::wstring& text);
  ~CommandLineScope();
  CommandLineScope(const CommandLineScope&) = delete;
  CommandLineScope& operator=(const CommandLineScope&) = delete;
};

}  // namespace win32::testing
