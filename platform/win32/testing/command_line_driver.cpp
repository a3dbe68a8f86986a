/*
 * Hands the command-line state a pointer to the scope's text when built and a null pointer when
 * destroyed.
 */
#include "win32/testing/command_line_driver.h"

#include "win32/src/command_line_state.h"

namespace win32::testing {

CommandLineScope::CommandLineScope(const std::wstring& text) { internal::SetCommandLine(&text); }

CommandLineScope::~CommandLineScope() { internal::SetCommandLine(nullptr); }

}  // namespace win32::testing
