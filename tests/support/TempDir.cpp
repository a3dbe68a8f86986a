/*
 * Makes a uniquely named folder under the system temporary folder with mkdtemp and removes it
 * recursively on destruction. It also provides helpers to write, read and generate test file
 * contents.
 */
#include "TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zel-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place in pattern's buffer, so pattern then holds the
  // created path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ignored);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file leaves the stream failed, so the result is an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PatternBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  // The first 256 bytes are 0 to 255 in order, so any n of 256 or more holds every byte value. The
  // bytes after that come from the seeded generator, so the same seed gives the same bytes.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i < 256 ? i : gen() & 0xFF);
  return bytes;
}

}  // namespace test_support
