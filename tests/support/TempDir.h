// A fresh folder under the system's temporary folder, removed with its content.
#pragma once

#include <string>

namespace test_support {

class TempDir {
 public:
  TempDir();  // throws std::runtime_error when no folder can be made
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + name
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Writes bytes to a file (created or replaced); reads a whole file ("" when missing).
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
// n pseudo-random bytes (fixed seed), every byte value included.
std::string PatternBytes(size_t n, unsigned seed = 1);

}  // namespace test_support
