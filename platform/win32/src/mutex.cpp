// Mutexes. A named one is a lock file per name shared by the user's
// processes, with open-file-description locks (fcntl F_OFD_*), which the
// kernel drops with the descriptor, also when the process dies:
// - byte 0, read-locked by every process that holds a handle on the name;
//   a process that gets the write lock on it made the name (and turns it
//   into a read lock at once, atomically);
// - byte 1, write-locked by the process one of whose threads owns the mutex.
// The handles of one process share one descriptor and the thread ownership.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include "handles.h"
#include "internal.h"
#include "mutex_state.h"
#include "sync.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/synch.h"
#include "win32/thread.h"

namespace win32::internal {
namespace {

constexpr off_t kPresenceByte = 0;
constexpr off_t kOwnerByte = 1;

// What this process knows of one mutex; guarded by the state lock.
struct MutexState {
  std::wstring name;  // empty: unnamed
  int fd = -1;        // the lock file of a named mutex
  int handles = 0;
  DWORD owner = 0;  // thread id, 0 when no thread of this process owns it
  DWORD count = 0;  // recursion depth of the owner
};

// Named mutexes of this process that have handles; guarded by the state lock.
std::map<std::wstring, std::shared_ptr<MutexState>>& NamedMutexes() {
  static auto* mutexes = new std::map<std::wstring, std::shared_ptr<MutexState>>;
  return *mutexes;
}

// F_OFD_SETLK(W) of one byte; true on success.
bool Lock(int fd, off_t byte, short type, bool wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  int result;
  while ((result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) < 0 && errno == EINTR) {
  }
  return result == 0;
}

class MutexObject : public KernelObject {
 public:
  explicit MutexObject(std::shared_ptr<MutexState> state) : state_(std::move(state)) { ++state_->handles; }
  ~MutexObject() override {
    std::lock_guard<std::mutex> lock(StateMutex());
    if (--state_->handles > 0) return;
    // The last handle of this process: the name and any ownership go with it.
    if (state_->fd >= 0) {
      ::close(state_->fd);
      NamedMutexes().erase(state_->name);
    }
    state_->owner = 0;
    state_->count = 0;
    WakeWaiters();
  }
  MutexObject(const MutexObject&) = delete;
  MutexObject& operator=(const MutexObject&) = delete;

  bool IsSignaled() const override { return state_->owner == 0; }
  bool AcquireLocked() override {
    MutexState& state = *state_;
    const DWORD self = GetCurrentThreadId();
    if (state.owner == self) {
      ++state.count;
      return true;
    }
    if (state.owner != 0) return false;
    if (state.fd >= 0 && !Lock(state.fd, kOwnerByte, F_WRLCK, false)) return false;
    state.owner = self;
    state.count = 1;
    return true;
  }
  // Another process's release wakes nothing here.
  bool IsPolled() const override { return state_->fd >= 0; }

  MutexState& state() { return *state_; }

 private:
  std::shared_ptr<MutexState> state_;
};

// The name as a file name: letters, digits and "-_{}." stay, every other
// byte of its UTF-8 form becomes "%XX". Names are case-sensitive.
std::string FileNameOf(const std::wstring& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (unsigned char c : ToUtf8(name)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '{' || c == '}' || c == '.';
    if (plain && !(c == '.' && file.empty())) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 15];
    }
  }
  return file;
}

// Opens the lock file and takes the presence lock; *created tells whether
// the name was new to every process. Sets the last error on failure.
std::shared_ptr<MutexState> OpenNamed(const std::wstring& name, bool* created) {
  const std::string file = FileNameOf(name);
  if (file.size() > 250) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  const std::string folder = RuntimeFolder("win32-mutexes");
  if (folder.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string path = folder + "/" + file;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno, path));
    return nullptr;
  }
  *created = Lock(fd, kPresenceByte, F_WRLCK, false);
  // Replacing the write lock by a read lock is atomic; a creator elsewhere
  // holds its write lock only that long.
  if (!Lock(fd, kPresenceByte, F_RDLCK, !*created)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto state = std::make_shared<MutexState>();
  state->name = name;
  state->fd = fd;
  return state;
}

}  // namespace

int NamedMutexHandleCount(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(StateMutex());
  auto it = NamedMutexes().find(name);
  return it == NamedMutexes().end() ? 0 : it->second->handles;
}

}  // namespace win32::internal

using namespace win32::internal;

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  const std::wstring name = lpName ? lpName : L"";
  std::shared_ptr<MutexObject> object;
  bool created = true;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    std::shared_ptr<MutexState> state;
    if (name.empty()) {
      state = std::make_shared<MutexState>();
    } else if (auto it = NamedMutexes().find(name); it != NamedMutexes().end()) {
      state = it->second;
      created = false;
    } else {
      state = OpenNamed(name, &created);
      if (!state) return nullptr;
      NamedMutexes().emplace(name, state);
    }
    object = std::make_shared<MutexObject>(state);
    if (created && bInitialOwner) object->AcquireLocked();
  }
  HANDLE handle = AddHandle(object);
  SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return handle;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  std::shared_ptr<KernelObject> object;  // released after the lock
  std::lock_guard<std::mutex> lock(StateMutex());
  object = FindHandleLocked(hMutex);
  auto* mutex = dynamic_cast<MutexObject*>(object.get());
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  MutexState& state = mutex->state();
  if (state.owner != GetCurrentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--state.count == 0) {
    state.owner = 0;
    if (state.fd >= 0) Lock(state.fd, kOwnerByte, F_UNLCK, false);
    WakeWaiters();
  }
  return TRUE;
}
