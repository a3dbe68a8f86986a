// Finds pieces of a secret that survived masking. Header-only, so that the
// fuzz targets use it without the test libraries.
#pragma once

#include <cctype>
#include <string>

namespace test_support {

// The first piece of `length` bytes of secret that occurs in text although it
// occurs nowhere in context (the text around the secret before masking) and
// holds no "*" (the mask); empty when there is none.
inline std::string SurvivingPiece(const std::string& text, const std::string& secret, const std::string& context,
                                  size_t length = 4) {
  for (size_t i = 0; i + length <= secret.size(); ++i) {
    const std::string piece = secret.substr(i, length);
    if (piece.find('*') != std::string::npos || context.find(piece) != std::string::npos) continue;
    if (text.find(piece) != std::string::npos) return piece;
  }
  return std::string();
}

// The first run of 8 letters and digits of secret that text holds (what the
// held secrets' mask must leave none of); empty when there is none.
inline std::string SurvivingAlnumRun(const std::string& text, const std::string& secret) {
  size_t run = 0;
  for (size_t i = 0; i < secret.size(); ++i) {
    run = std::isalnum(static_cast<unsigned char>(secret[i])) ? run + 1 : 0;
    if (run >= 8 && text.find(secret.substr(i - 7, 8)) != std::string::npos) return secret.substr(i - 7, 8);
  }
  return std::string();
}

}  // namespace test_support
