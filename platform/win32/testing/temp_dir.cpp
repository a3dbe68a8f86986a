/*
 * Makes a uniquely named folder under TMPDIR, or /tmp when that is unset or empty, and builds
 * native and wide paths beneath it. It writes files and folders there, making parent folders as
 * needed. On destruction it gives the owner full rights throughout and then removes the whole
 * tree. Two free helpers set a path's times and read a file whole.
 */
#include "win32/testing/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace win32::testing {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/zel-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so templ then holds the created name; on
  // failure path_ is left empty.
  path_ = ::mkdtemp(templ.data()) ? templ : std::string();
}

TempDir::~TempDir() {
  std::error_code error;
  // The error_code overloads keep a missing or unreadable tree from throwing inside a destructor.
  // Read-only entries get the owner's rights back so that remove_all can delete them. Links are
  // skipped so their targets keep their permissions.
  for (auto it = fs::recursive_directory_iterator(path_, error); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

std::wstring TempDir::wpath() const { return fs::path(path_).wstring(); }

std::string TempDir::Path(const std::string& relative) const { return path_ + "/" + relative; }

std::wstring TempDir::WPath(const std::string& relative) const { return fs::path(Path(relative)).wstring(); }

std::string TempDir::WriteFile(const std::string& relative, const std::string& content) const {
  const std::string full = Path(relative);
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

std::string TempDir::MakeDir(const std::string& relative) const {
  const std::string full = Path(relative);
  fs::create_directories(full);
  return full;
}

void SetLastWriteTime(const std::string& path, std::time_t when) {
  // Access and modification times are both set to `when`, in whole seconds; AT_SYMLINK_NOFOLLOW
  // makes a link get the times itself.
  const timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace win32::testing
