// Readable, shell-safe names for parameterised cases (CTest shows the printed value).
#pragma once

#include <string>

namespace test_support {

// Letters and digits kept, runs of anything else become one "_", at most 40 characters.
std::string TestLabel(const std::string& text);

}  // namespace test_support
