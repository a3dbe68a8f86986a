/*
 * Implements the Win32 file calls on POSIX. Wide paths are narrowed to UTF-8, passed to the
 * matching system call, and errno is turned into a last-error code. Each open file becomes a
 * FileObject in the shared handle table, and its access and share mode also go into a process-wide
 * multimap keyed by device and inode. CreateFileW and DeleteFileW consult that map under
 * SharingMutex to refuse conflicting opens. A directory search reads and sorts the whole folder in
 * FindFirstFileW, hands out entries one by one through FindNextFileW, and lives in a separate
 * table of search handles until FindClose drops it.
 */
#include "win32/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "handles.h"
#include "internal.h"
#include "sync.h"

namespace {

using win32::internal::AttributesOf;
using win32::internal::ErrorFromErrno;
using win32::internal::FailFromErrno;
using win32::internal::ToUtf8;

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A null path narrows to an empty string, which CreateDirectoryW and CreateFileW reject as an
// empty path.
std::string Narrow(LPCWSTR path) { return path ? ToUtf8(path, std::wcslen(path)) : std::string(); }

// Access and sharing of every file open in this process, by (device, inode).
struct OpenMode {
  // GENERIC_READ, GENERIC_WRITE and DELETE bits as the open asked for them.
  DWORD access;
  // FILE_SHARE_* bits: what this open lets later opens of the same file do.
  DWORD share;
};
using FileId = std::pair<dev_t, ino_t>;

// Function-local statics, so the mutex and map exist on first use from any caller.
std::mutex& SharingMutex() {
  static std::mutex m;
  return m;
}
// One entry per live FileObject; a file opened twice has two entries under the same key, which is
// why this is a multimap.
std::multimap<FileId, OpenMode>& OpenFiles() {
  static std::multimap<FileId, OpenMode> files;
  return files;
}

// Only these three access bits take part in sharing; any other access bit is ignored by the
// checks.
bool Reads(DWORD access) { return access & GENERIC_READ; }
bool Writes(DWORD access) { return access & GENERIC_WRITE; }
bool Deletes(DWORD access) { return access & DELETE; }

// Caller holds SharingMutex.
bool SharingAllows(const FileId& id, DWORD access, DWORD share) {
  // The new open is checked against each earlier open of the same file in both directions: every
  // earlier open must share what the new one asks, and the new share must cover what each earlier
  // open holds.
  auto range = OpenFiles().equal_range(id);
  for (auto it = range.first; it != range.second; ++it) {
    const OpenMode& open = it->second;
    // For example, an earlier open with GENERIC_READ and share FILE_SHARE_READ refuses a new
    // GENERIC_WRITE open, because the earlier share lacks FILE_SHARE_WRITE. It also refuses a new
    // read-only open whose own share omits FILE_SHARE_READ.
    if ((Reads(access) && !(open.share & FILE_SHARE_READ)) || (Writes(access) && !(open.share & FILE_SHARE_WRITE)) ||
        (Deletes(access) && !(open.share & FILE_SHARE_DELETE)) || (Reads(open.access) && !(share & FILE_SHARE_READ)) ||
        (Writes(open.access) && !(share & FILE_SHARE_WRITE)) || (Deletes(open.access) && !(share & FILE_SHARE_DELETE))) {
      return false;
    }
  }
  // With no entry for the id there is nothing to conflict with, so a first open always passes.
  return true;
}

// Kernel object for an open file; it owns the descriptor and its entry in OpenFiles for as long as
// it lives.
class FileObject : public win32::internal::KernelObject {
 public:
  // Always signaled, so a wait on a file handle returns at once.
  bool IsSignaled() const override { return true; }
  // The access is kept so ReadFile and WriteFile can refuse calls the open did not ask for.
  FileObject(int fd, FileId id, DWORD access, DWORD share) : fd_(fd), id_(id), access_(access) {
    // Registered under SharingMutex by CreateFileW.
    entry_ = OpenFiles().emplace(id, OpenMode{access, share});
  }
  // Erases exactly this open's entry through the saved iterator, leaving other opens of the same
  // file in place. The descriptor is closed after the lock is released.
  ~FileObject() override {
    {
      std::lock_guard<std::mutex> lock(SharingMutex());
      OpenFiles().erase(entry_);
    }
    ::close(fd_);
  }
  int fd() const { return fd_; }
  DWORD access() const { return access_; }

 private:
  int fd_;
  FileId id_;
  DWORD access_;
  // Stays valid until erased, since multimap iterators survive insertion and erasure of other
  // elements.
  std::multimap<FileId, OpenMode>::iterator entry_;
};

// Search handles are not kernel objects: FindClose closes them, CloseHandle does not.
struct Search {
  // Filled and sorted once by FindFirstFileW; later changes to the folder are not seen.
  std::vector<WIN32_FIND_DATAW> entries;
  // Index of the next entry to hand out; FindFirstFileW returns entry 0 itself, so this is 1 once
  // the handle exists.
  size_t next = 0;
};

struct Searches {
  std::mutex mutex;
  std::map<uintptr_t, std::shared_ptr<Search>> open;
  // Search handle values start here and grow by 4 per search; the counter never goes back, so a
  // value is not handed out twice.
  uintptr_t next = 0x7000000;
};

Searches& GetSearches() {
  // Allocated and never deleted, so the table stays usable during static destruction.
  static Searches* searches = new Searches;
  return *searches;
}

// Returns a shared_ptr copy, so the search stays alive for this caller even if FindClose erases it
// meanwhile.
std::shared_ptr<Search> FindSearch(HANDLE handle) {
  Searches& searches = GetSearches();
  std::lock_guard<std::mutex> lock(searches.mutex);
  auto it = searches.open.find(reinterpret_cast<uintptr_t>(handle));
  return it == searches.open.end() ? nullptr : it->second;
}

// ASCII-only case folding; every other character compares exactly.
wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Null for an unknown handle, and also for a handle of another kind of kernel object, because the
// dynamic cast fails.
std::shared_ptr<FileObject> FindFile(HANDLE handle) {
  std::lock_guard<std::mutex> lock(win32::internal::StateMutex());
  return std::dynamic_pointer_cast<FileObject>(win32::internal::FindHandleLocked(handle));
}

// For example, "a*c" against "abbc": the '*' is first tried as empty and fails at 'b'. It then
// takes "b", then "bb", after which 'c' matches.
bool MatchWildcard(const wchar_t* name, const wchar_t* pattern) {
  // Iterative '*' / '?' matching with one backtrack point.
  const wchar_t* star = nullptr;
  // Marks the name position the last '*' has absorbed up to; each mismatch makes the star swallow
  // one more character.
  const wchar_t* resume = nullptr;
  while (*name) {
    if (*pattern == L'?' || (*pattern != L'*' && *pattern && Fold(*pattern) == Fold(*name))) {
      ++pattern, ++name;
    } else if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      // Backtrack: the last '*' takes one more character of the name, and the rest of the pattern
      // is retried from just after it.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  // Trailing '*'s match the empty rest; any other character left in the pattern means no match.
  return *pattern == 0;
}

// Windows lets a trailing ".*" match names without a dot, so "*.*" matches all.
bool MatchName(const std::wstring& name, const std::wstring& pattern) {
  // For example, "*.*" fails on "Makefile" directly, then matches when retried as "*".
  if (MatchWildcard(name.c_str(), pattern.c_str())) return true;
  return pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, L".*") == 0 &&
         MatchWildcard(name.c_str(), pattern.substr(0, pattern.size() - 2).c_str());
}

// Returns false, so the entry is skipped, when the name would not fit in cFileName with its
// terminator, or when nothing is at the path any more.
bool FillFindData(const std::string& full_path, const std::wstring& name, WIN32_FIND_DATAW* data) {
  struct stat st;
  DWORD attributes = 0;
  if (name.size() >= MAX_PATH || !AttributesOf(full_path, &attributes, &st)) return false;
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = attributes;
  // st_ctim is the status-change time, reported here as the creation time.
  data->ftCreationTime = win32::internal::FileTimeFromTimespec(st.st_ctim);
  data->ftLastAccessTime = win32::internal::FileTimeFromTimespec(st.st_atim);
  data->ftLastWriteTime = win32::internal::FileTimeFromTimespec(st.st_mtim);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // Splits the 64-bit size: 5 GiB (0x140000000) gives high 1 and low 0x40000000.
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    data->nFileSizeLow = static_cast<DWORD>(st.st_size);
  }
  // The stat is the link's own from lstat, so a link reports its own size and times.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) data->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
  std::copy(name.begin(), name.end(), data->cFileName);
  return true;
}

// Order: "." first, ".." second, then names by ASCII-lowercased text. Ties are broken by exact
// code points, so "A" comes before "a".
bool NameBefore(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
  const std::wstring na = a.cFileName, nb = b.cFileName;
  const int rank_a = na == L"." ? 0 : na == L".." ? 1 : 2;
  const int rank_b = nb == L"." ? 0 : nb == L".." ? 1 : 2;
  if (rank_a != rank_b) return rank_a < rank_b;
  const std::wstring la = win32::internal::LowerAscii(na), lb = win32::internal::LowerAscii(nb);
  return la != lb ? la < lb : na < nb;
}

}  // namespace

// A null or empty path fails with ERROR_PATH_NOT_FOUND. An existing name fails through EEXIST as
// ERROR_ALREADY_EXISTS. The security attributes are ignored.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  const std::string p = Narrow(path);
  if (p.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (::mkdir(p.c_str(), 0777) != 0) return FailFromErrno(p);
  return TRUE;
}

// A link to a folder carries the directory bit from AttributesOf, so it passes the folder test. A
// non-folder fails with ERROR_DIRECTORY and a read-only folder with ERROR_ACCESS_DENIED before
// anything is removed.
BOOL RemoveDirectoryW(LPCWSTR path) {
  const std::string p = Narrow(path);
  DWORD attributes = 0;
  struct stat st;
  if (!AttributesOf(p, &attributes, &st)) return FailFromErrno(p);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail(ERROR_DIRECTORY);
  if (attributes & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
  // A link to a folder goes by itself; its target is never touched.
  const int result = S_ISLNK(st.st_mode) ? ::unlink(p.c_str()) : ::rmdir(p.c_str());
  if (result != 0) return FailFromErrno(p);
  return TRUE;
}

// Folders and read-only files give ERROR_ACCESS_DENIED. A non-link file is removed only when every
// open of it shares delete; a link skips the sharing check.
BOOL DeleteFileW(LPCWSTR path) {
  const std::string p = Narrow(path);
  DWORD attributes = 0;
  struct stat st;
  if (!AttributesOf(p, &attributes, &st)) return FailFromErrno(p);
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return Fail(ERROR_ACCESS_DENIED);
  // The lock spans the check and the unlink, so CreateFileW cannot register a new open in between.
  std::lock_guard<std::mutex> lock(SharingMutex());
  // Passing every share bit means only the earlier opens' share modes can refuse the delete.
  if (!S_ISLNK(st.st_mode) && !SharingAllows({st.st_dev, st.st_ino}, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  if (::unlink(p.c_str()) != 0) return FailFromErrno(p);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  const std::string p = Narrow(path);
  DWORD attributes = 0;
  // On failure the errno-derived code is left as the last error and INVALID_FILE_ATTRIBUTES is
  // returned.
  if (!AttributesOf(p, &attributes, nullptr)) {
    FailFromErrno(p);
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributes;
}

// Only FILE_ATTRIBUTE_READONLY has an effect; every other attribute bit is ignored.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  const std::string p = Narrow(path);
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return FailFromErrno(p);
  // A link has no attributes of its own here; its target is left alone.
  if (S_ISLNK(st.st_mode)) return TRUE;
  // Setting it clears every write bit; clearing it restores only the owner's. For example, 0664
  // becomes 0444, and 0444 becomes 0644.
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~0222) : (st.st_mode | S_IWUSR);
  // The mask drops the file-type bits of st_mode before chmod.
  if (::chmod(p.c_str(), mode & 07777) != 0) return FailFromErrno(p);
  return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  const std::wstring full = pattern ? pattern : L"";
  const size_t slash = full.rfind(L'/');
  const std::wstring name_pattern = slash == std::wstring::npos ? full : full.substr(slash + 1);
  const std::string folder = slash == std::wstring::npos ? "." : slash == 0 ? "/" : ToUtf8(full.substr(0, slash));
  // A trailing slash leaves an empty pattern, reported as ERROR_FILE_NOT_FOUND.
  if (name_pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    // A missing folder, or a file in its place, is always ERROR_PATH_NOT_FOUND here, whatever the
    // parent is.
    const DWORD code = (errno == ENOENT || errno == ENOTDIR) ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, folder);
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<Search>();
  // The whole folder is read, filtered and stat'ed before any handle exists, so a search that
  // finds nothing leaves nothing to close.
  while (const dirent* entry = ::readdir(dir)) {
    const std::wstring name = win32::internal::FromUtf8(entry->d_name);
    if (!MatchName(name, name_pattern)) continue;
    // "." and ".." of the root folder are left out of the results.
    if (folder == "/" && (name == L"." || name == L"..")) continue;
    WIN32_FIND_DATAW found;
    // Stats the path built from the raw d_name, not the decoded name, so a name that is not valid
    // UTF-8 can still be stat'ed.
    if (FillFindData(folder + "/" + entry->d_name, name, &found)) find->entries.push_back(found);
  }
  ::closedir(dir);
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Sorting makes the order independent of readdir's order.
  std::sort(find->entries.begin(), find->entries.end(), NameBefore);
  *data = find->entries[find->next++];
  Searches& searches = GetSearches();
  std::lock_guard<std::mutex> lock(searches.mutex);
  const uintptr_t value = searches.next;
  searches.next += 4;
  searches.open[value] = find;
  return reinterpret_cast<HANDLE>(value);
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  auto find = FindSearch(handle);
  if (!find) return Fail(ERROR_INVALID_HANDLE);
  if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  Searches& searches = GetSearches();
  std::lock_guard<std::mutex> lock(searches.mutex);
  if (searches.open.erase(reinterpret_cast<uintptr_t>(handle)) == 0) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

// All checks and the open run under SharingMutex, so no other open can slip between the sharing
// check and the registration. AddHandle then takes the state lock while SharingMutex is still
// held.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  const std::string p = Narrow(path);
  const auto fail = [](DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
  };
  // Rejects any disposition outside the consecutive range CREATE_NEW to TRUNCATE_EXISTING.
  if (p.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return fail(ERROR_INVALID_PARAMETER);
  if (disposition == TRUNCATE_EXISTING && !Writes(access)) return fail(ERROR_INVALID_PARAMETER);

  std::lock_guard<std::mutex> lock(SharingMutex());
  DWORD attributes = 0;
  struct stat st;
  // stat follows links, so st describes the target.
  const bool exists = ::stat(p.c_str(), &st) == 0 && AttributesOf(p, &attributes, nullptr);
  if (exists) {
    if (disposition == CREATE_NEW) return fail(ERROR_FILE_EXISTS);
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, and then as O_DIRECTORY read-only,
    // whatever access was asked for.
    if (S_ISDIR(st.st_mode) && !(flags & FILE_FLAG_BACKUP_SEMANTICS)) return fail(ERROR_ACCESS_DENIED);
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // Without the owner's write bit, a write or a truncation is refused before the sharing check.
    if (!(st.st_mode & S_IWUSR) && (Writes(access) || truncates)) return fail(ERROR_ACCESS_DENIED);
    if (!SharingAllows({st.st_dev, st.st_ino}, access, share)) return fail(ERROR_SHARING_VIOLATION);
  } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
    // Gives ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when the parent folder is missing too.
    return fail(ErrorFromErrno(ENOENT, p));
  }

  int open_flags = O_CLOEXEC;
  if (S_ISDIR(st.st_mode) && exists) {
    open_flags |= O_RDONLY | O_DIRECTORY;
  } else if (Reads(access) && Writes(access)) {
    open_flags |= O_RDWR;
  } else if (Writes(access)) {
    open_flags |= O_WRONLY;
  } else {
    open_flags |= O_RDONLY;
  }
  // O_EXCL makes a file created elsewhere since the stat fail with EEXIST rather than be opened.
  if (!exists) open_flags |= O_CREAT | O_EXCL;
  if (exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) open_flags |= O_TRUNC;
  // FILE_ATTRIBUTE_READONLY in flags makes a new file 0444, otherwise 0666, both less the umask.
  // An existing file's mode is not changed.
  const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  const int fd = ::open(p.c_str(), open_flags, mode);
  if (fd < 0) return fail(ErrorFromErrno(errno == EEXIST ? EEXIST : errno, p));
  struct stat opened;
  ::fstat(fd, &opened);
  auto file = std::make_shared<FileObject>(fd, FileId{opened.st_dev, opened.st_ino}, access, share);
  // On success, ERROR_ALREADY_EXISTS tells CREATE_ALWAYS and OPEN_ALWAYS callers the file was
  // already there; every other success clears the last error.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
  return win32::internal::AddHandle(file);
}

// *read is zeroed first, so it is 0 after any failure, even one after some bytes were read. The
// loop retries EINTR and stops at end of file, so TRUE with a short count means the file ended.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED) {
  auto file = FindFile(handle);
  if (read) *read = 0;
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  if (!Reads(file->access())) return Fail(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  while (done < to_read) {
    const ssize_t n = ::read(file->fd(), static_cast<char*>(buffer) + done, to_read - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailFromErrno("");
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

// *written is zeroed first and stays 0 on failure. Partial writes are continued and EINTR is
// retried until every byte is written.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED) {
  auto file = FindFile(handle);
  if (written) *written = 0;
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  if (!Writes(file->access())) return Fail(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  while (done < to_write) {
    const ssize_t n = ::write(file->fd(), static_cast<const char*>(buffer) + done, to_write - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailFromErrno("");
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
  auto file = FindFile(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  struct stat st;
  if (::fstat(file->fd(), &st) != 0) return FailFromErrno("");
  size->QuadPart = st.st_size;
  return TRUE;
}

// The path comes from the descriptor's /proc/self/fd link, so it follows renames of the open file.
DWORD GetFinalPathNameByHandleW(HANDLE handle, LPWSTR path, DWORD size, DWORD) {
  auto file = FindFile(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(file->fd());
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0) {
    FailFromErrno("");
    return 0;
  }
  // As Windows gives it: the long-path prefix, then every name in the case it
  // is stored with (the one it was opened with here, where case tells names apart).
  const std::wstring final_path = L"\\\\?\\" + win32::internal::FromUtf8(buffer, static_cast<size_t>(n));
  // If the buffer is too small, nothing is written and the needed size counting the terminator is
  // returned; success returns the length without it. For example, a 10-character result with size
  // 10 returns 11.
  if (final_path.size() >= size) return static_cast<DWORD>(final_path.size() + 1);
  std::copy(final_path.begin(), final_path.end(), path);
  path[final_path.size()] = 0;
  return static_cast<DWORD>(final_path.size());
}
