// Test driver: a temporary folder on the real file system, removed with its
// content (read-only entries included) when the object goes.
#pragma once

#include <ctime>
#include <string>

namespace win32::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::wstring wpath() const;
  // path() + "/" + relative, native and wide.
  std::string Path(const std::string& relative) const;
  std::wstring WPath(const std::string& relative) const;

  // Writes a file (parents made as needed) and returns its path.
  std::string WriteFile(const std::string& relative, const std::string& content) const;
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

// Sets the last-write time of path (a link itself, not its target).
void SetLastWriteTime(const std::string& path, std::time_t when);
std::string ReadFileText(const std::string& path);

}  // namespace win32::testing
