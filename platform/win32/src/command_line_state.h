// The command line that GetCommandLineW reports, for the test driver.
#pragma once

#include <string>

namespace win32::internal {

// A given text, or back to the process's own arguments with null.
void SetCommandLine(const std::wstring* text);

}  // namespace win32::internal
