/*
 * Turns any text into a label made only of letters, digits and underscores.
 */
#include "TestLabel.h"

#include <cctype>

namespace test_support {

std::string TestLabel(const std::string& text) {
  std::string label;
  for (unsigned char c : text) {
    if (label.size() >= 40) break;
    if (std::isalnum(c))
      label += static_cast<char>(c);
    else if (label.empty() || label.back() != '_')
      label += '_';
  }
  // For example, "a b--c" becomes "a_b_c". Text with nothing to keep, such as "", becomes "empty".
  return label.empty() ? "empty" : label;
}

}  // namespace test_support
