/*
 * Shared helpers for the other sources: UTF-8 conversion that turns anything invalid into U+FFFD,
 * errno to Win32 error codes, FILETIME arithmetic, attributes from lstat, ASCII case folding, and
 * path parents. It also covers whole-file reads, atomic replacement through a temporary file and
 * rename, and a per-user runtime folder that RuntimeFolder creates and vets.
 */
#include "internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "win32/error.h"
#include "win32/file.h"

namespace win32::internal {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;
// The offset between the Unix epoch and the FILETIME epoch, in 100-nanosecond units.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

void AppendUtf8(std::string& out, uint32_t c) {
  // Surrogates and values above U+10FFFF cannot be encoded and become U+FFFD. For example, U+00E9
  // takes the two-byte branch and gives 0xC3 0xA9.
  if (c >= 0xD800 && (c <= 0xDFFF || c > 0x10FFFF)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string ToUtf8(const wchar_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  // Each wchar_t is taken as one code point, so a UTF-16 surrogate pair would become two
  // replacements.
  for (size_t i = 0; i < length; ++i) AppendUtf8(out, static_cast<uint32_t>(text[i]));
  return out;
}

std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.data(), text.size()); }

// Each well-formed sequence yields one wchar_t. A byte that cannot start a sequence yields one
// U+FFFD and advances one byte.
bool DecodeUtf8(const char* text, size_t length, std::wstring* out) {
  bool valid = true;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = s[i];
    int extra = 0;
    uint32_t c = 0;
    uint32_t min = 0;
    if (lead < 0x80) {
      out->push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
      out->push_back(kReplacement);
      valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    // Takes at most `extra` continuation bytes, stopping early at the end of input or at a byte
    // not of the form 10xxxxxx.
    for (; j < length && j <= i + static_cast<size_t>(extra) && (s[j] & 0xC0) == 0x80; ++j) c = (c << 6) | (s[j] & 0x3F);
    // Rejects truncated sequences, overlong forms, values past U+10FFFF and surrogates. For
    // example, C0 80 decodes to 0, below min 0x80.
    if (j != i + 1 + static_cast<size_t>(extra) || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      // One replacement for the lead and the continuation bytes it took.
      out->push_back(kReplacement);
      valid = false;
      // Resuming at j means the byte that broke the sequence is read again as a new lead.
      i = j;
      continue;
    }
    out->push_back(static_cast<wchar_t>(c));
    i = j;
  }
  return valid;
}

std::wstring FromUtf8(const char* text, size_t length) {
  std::wstring out;
  // Reserving the byte count is enough, since UTF-8 never has fewer bytes than code points.
  out.reserve(length);
  DecodeUtf8(text, length, &out);
  return out;
}

std::wstring FromUtf8(const std::string& text) { return FromUtf8(text.data(), text.size()); }

DWORD ErrorFromErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      struct stat st;
      const std::string parent = ParentOf(path);
      // For example, "/no/such/file" with "/no/such" missing gives ERROR_PATH_NOT_FOUND, while a
      // missing "file" in an existing folder gives ERROR_FILE_NOT_FOUND.
      if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case ENOSPC:
      return ERROR_HANDLE_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      // Any errno not listed maps to ERROR_INVALID_FUNCTION.
      return ERROR_INVALID_FUNCTION;
  }
}

BOOL FailFromErrno(const std::string& path) {
  SetLastError(ErrorFromErrno(errno, path));
  return FALSE;
}

FILETIME FileTimeFromTimespec(const timespec& ts) {
  // Seconds become 100 ns units and the nanoseconds are divided down. For example, tv_sec 1 and
  // tv_nsec 250 give 10000002 before the epoch offset is added.
  const int64_t units = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
  return MakeFileTime(static_cast<uint64_t>(static_cast<int64_t>(kUnixEpochAsFileTime) + units));
}

uint64_t FileTimeValue(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME MakeFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

// lstat describes the path itself. For a link, stat of the target only decides the directory bit,
// and a dangling link counts as a writable regular file.
bool AttributesOf(const std::string& path, DWORD* attributes, struct stat* link_stat) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  DWORD attr = 0;
  struct stat target = st;
  if (S_ISLNK(st.st_mode)) {
    attr |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (::stat(path.c_str(), &target) != 0) target.st_mode = S_IFREG | S_IWUSR;
  }
  if (S_ISDIR(target.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
  // Read-only comes from the owner's write bit of a non-link, so a link is never read-only.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL only when no other bit was set.
  if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;
  if (attributes) *attributes = attr;
  if (link_stat) *link_stat = st;
  return true;
}

std::wstring LowerAscii(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

std::string ParentOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

// Retries reads cut short by a signal, and closes the descriptor on every path. If a read fails,
// data keeps what was read so far.
DWORD ReadWholeFile(const std::string& path, std::string* data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno, path);
  data->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return ErrorFromErrno(error, path);
    }
    if (n == 0) break;
    data->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ERROR_SUCCESS;
}

DWORD ReplaceFileAtomically(const std::string& path, const std::string& data, bool sync) {
  // mkstemp makes the temporary file beside path, so the rename later replaces path in one step.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return ErrorFromErrno(errno, path);
  struct stat st;
  // The new file keeps the old file's permission bits, or gets 0644 when path did not exist.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  size_t done = 0;
  int error = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // With sync, fsync runs before the rename, so the new contents reach the disk before they
  // replace the old.
  if (!error && (::fchmod(fd, mode) != 0 || (sync && ::fsync(fd) != 0))) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  // On any failure the temporary file is removed and path keeps its old contents.
  if (error) {
    ::unlink(temp.c_str());
    return ErrorFromErrno(error, path);
  }
  return ERROR_SUCCESS;
}

std::string RuntimeFolderPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR counts only when it is an absolute path; otherwise the folder goes under /tmp
  // with the user id appended.
  return runtime && runtime[0] == '/' ? std::string(runtime) + "/" + name
                                      : "/tmp/" + name + "-" + std::to_string(::getuid());
}

std::string RuntimeFolder(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool in_runtime = runtime && runtime[0] == '/';
  const std::string folder = RuntimeFolderPath(name);
  // An existing folder is accepted here and vetted below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  struct stat st;
  // lstat makes a link at the folder path fail the directory test; the folder must also belong to
  // this user.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::string();
  // Under /tmp the folder must give no access to group or others; under the runtime folder that
  // check is skipped.
  return in_runtime || (st.st_mode & 077) == 0 ? folder : std::string();
}

}  // namespace win32::internal
