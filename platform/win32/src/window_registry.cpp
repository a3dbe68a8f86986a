#include "window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "internal.h"
#include "win32/error.h"
#include "win32/window.h"
#include "process_list.h"
#include "sync.h"
#include "windowing.h"

namespace win32::internal {
namespace {

constexpr char kFolderName[] = "win32-windows";

// The cached process id; 0 until asked, and again in a child after fork.
std::atomic<DWORD> g_own_pid{0};

void ForgetOwnProcessId() { g_own_pid.store(0, std::memory_order_relaxed); }
constexpr char kSocketSuffix[] = ".sock";

// What crosses to the owner's socket.
struct Packet {
  uint64_t hwnd;
  uint32_t message;
  uint32_t reserved;
  uint64_t wparam;
  int64_t lparam;
};

struct Own {
  std::mutex mutex;  // taken before the state lock, never after it
  DWORD pid = 0;
  uint64_t start_time = 0;
  std::string file;  // the entry last written; empty when there is none
  int fd = -1;       // that entry, open for appending
  size_t lines = 0;  // lines in it
  std::map<HWND, std::string> listed;  // the windows it lists, with their "+" lines
  int socket = -1;
  std::string socket_path;
};

Own& OwnEntry() {
  static Own* own = new Own;  // never destroyed: the receiver may outlive main
  return *own;
}

std::atomic<bool> g_changed{false};

// Top-level windows that came or went since the last publication; under the state lock.
std::vector<HWND>& ChangedLocked() {
  static auto* changed = new std::vector<HWND>;
  return *changed;
}

// Another process's entry as this process last read it.
struct Entry {
  uint64_t start_time = 0;
  int pidfd = -1;   // -1 when none could be had: liveness is then read from /proc
  int fd = -1;      // the entry file; -1 while it has none
  off_t offset = 0; // what has been read of it: whole lines
  std::map<HWND, ForeignWindow> windows;  // by handle: creation order
  uint64_t used = 0;
};

struct Cache {
  std::mutex mutex;  // a leaf: nothing else is taken under it
  std::string folder;
  std::map<DWORD, Entry> entries;
  uint64_t clock = 0;
};

Cache& EntryCache() {
  static Cache* cache = new Cache;
  return *cache;
}

// Entries kept open at once (two descriptors each); the least recently used goes first.
constexpr size_t kCachedEntries = 64;

std::string Folder() { return RuntimeFolder(kFolderName); }

std::string EntryName(DWORD pid, uint64_t start_time) {
  return std::to_string(pid) + "-" + std::to_string(start_time);
}

// Posts what arrives from processes of the same user into this process's queues.
void Receive(int fd) {
  const uid_t uid = ::getuid();
  for (;;) {
    Packet packet;
    iovec io{&packet, sizeof packet};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &header, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) {
      // Shut down for a socket in another runtime folder, or an empty datagram.
      Own& own = OwnEntry();
      std::lock_guard<std::mutex> lock(own.mutex);
      if (own.socket != fd) {
        ::close(fd);
        return;
      }
      continue;
    }
    bool same_user = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred credentials;
        std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
        same_user = credentials.uid == uid;
      }
    }
    if (!same_user || n != static_cast<ssize_t>(sizeof packet)) continue;
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(packet.hwnd));
    if (IsForeignHandle(hwnd)) continue;
    PostMessageW(hwnd, packet.message, static_cast<WPARAM>(packet.wparam), static_cast<LPARAM>(packet.lparam));
  }
}

// Binds this process's socket and starts its receiver; false when it cannot.
bool StartReceiver(Own& own, const std::string& folder) {
  const std::string path = folder + "/" + EntryName(own.pid, own.start_time) + kSocketSuffix;
  if (own.socket >= 0 && own.socket_path == path) return true;
  if (own.socket >= 0) {
    // The runtime folder changed: the old socket's receiver ends.
    ::shutdown(own.socket, SHUT_RDWR);
    ::unlink(own.socket_path.c_str());
    own.socket = -1;
  }
  own.socket_path = path;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (own.socket_path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, own.socket_path.c_str(), own.socket_path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::unlink(own.socket_path.c_str());
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  try {
    std::thread(Receive, fd).detach();
  } catch (const std::system_error&) {
    ::close(fd);
    ::unlink(own.socket_path.c_str());
    return false;
  }
  own.socket = fd;
  static const bool cleanup = std::atexit([] {
    Own& o = OwnEntry();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.pid != OwnProcessId()) return;
    if (!o.file.empty()) ::unlink(o.file.c_str());
    ::unlink(o.socket_path.c_str());
  }) == 0;
  (void)cleanup;
  return true;
}

std::string AddLine(HWND hwnd, DWORD thread_id, const std::wstring& class_name) {
  char head[64];
  std::snprintf(head, sizeof head, "+%llx %lu ", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)),
                static_cast<unsigned long>(thread_id));
  return head + ToUtf8(class_name) + "\n";
}

std::string RemoveLine(HWND hwnd) {
  char line[32];
  std::snprintf(line, sizeof line, "-%llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  return line;
}

// Applies one journal line of process pid's entry.
void ApplyLine(const char* line, size_t length, DWORD pid, std::map<HWND, ForeignWindow>* windows) {
  if (length < 2 || (line[0] != '+' && line[0] != '-')) return;
  const std::string text(line + 1, length - 1);
  const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
  if (ProcessOfHandle(hwnd) != pid) return;
  if (line[0] == '-') {
    windows->erase(hwnd);
    return;
  }
  const size_t first = text.find(' ');
  const size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
  if (second == std::string::npos) return;
  ForeignWindow& w = (*windows)[hwnd];
  w.hwnd = hwnd;
  w.process_id = pid;
  w.thread_id = static_cast<DWORD>(std::strtoul(text.c_str() + first + 1, nullptr, 10));
  w.class_name = FromUtf8(text.substr(second + 1));
}

bool Ended(const Entry& entry, DWORD pid) {
  if (entry.pidfd < 0) {
    ProcessStat stat;
    return !ReadProcessStat(pid, &stat) || !ProcessIsLive(stat) || stat.start_time != entry.start_time;
  }
  pollfd ready{entry.pidfd, POLLIN, 0};
  return ::poll(&ready, 1, 0) != 0;  // readable once the process has ended, reaped or not
}

void Close(Entry& entry) {
  if (entry.pidfd >= 0) ::close(entry.pidfd);
  if (entry.fd >= 0) ::close(entry.fd);
  entry.pidfd = entry.fd = -1;
}

// Brings the entry up to what its file says now: what was appended since
// the last read, or the whole file when it was replaced or removed.
void Refresh(Entry& entry, DWORD pid, const std::string& folder) {
  struct stat st;
  if (entry.fd >= 0 && (::fstat(entry.fd, &st) != 0 || st.st_nlink == 0)) {
    ::close(entry.fd);
    entry.fd = -1;
  }
  if (entry.fd < 0) {
    entry.windows.clear();
    entry.offset = 0;
    entry.fd = ::open((folder + "/" + EntryName(pid, entry.start_time)).c_str(), O_RDONLY | O_CLOEXEC);
    if (entry.fd < 0 || ::fstat(entry.fd, &st) != 0) return;
  }
  if (st.st_size <= entry.offset) return;
  std::string data(static_cast<size_t>(st.st_size - entry.offset), '\0');
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pread(entry.fd, &data[done], data.size() - done, entry.offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A line still being written is read with the next look.
  size_t begin = 0;
  for (size_t end; (end = data.find('\n', begin)) != std::string::npos && end < done; begin = end + 1)
    ApplyLine(data.data() + begin, end - begin, pid, &entry.windows);
  entry.offset += static_cast<off_t>(begin);
}

void RemoveFiles(const std::string& folder, DWORD pid, uint64_t start_time) {
  const std::string path = folder + "/" + EntryName(pid, start_time);
  ::unlink(path.c_str());
  ::unlink((path + kSocketSuffix).c_str());
}

// The entry of another live process, read up to now; null when the process
// has ended (its files are then removed). Under the cache's lock.
Entry* EntryOfLocked(Cache& cache, DWORD pid) {
  const std::string folder = RuntimeFolderPath(kFolderName);
  if (cache.folder != folder) {
    for (auto& [id, entry] : cache.entries) Close(entry);
    cache.entries.clear();
    cache.folder = folder;
  }
  auto it = cache.entries.find(pid);
  if (it != cache.entries.end() && Ended(it->second, pid)) {
    RemoveFiles(folder, pid, it->second.start_time);
    Close(it->second);
    cache.entries.erase(it);
    return nullptr;
  }
  if (it == cache.entries.end()) {
    ProcessStat stat;
    if (!ReadProcessStat(pid, &stat) || !ProcessIsLive(stat)) return nullptr;
    if (Folder() != folder) return nullptr;  // not the user's own
    Entry entry;
    entry.start_time = stat.start_time;
    entry.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    // The pid may have been taken by a new process meanwhile.
    ProcessStat again;
    if (!ReadProcessStat(pid, &again) || !ProcessIsLive(again) || again.start_time != entry.start_time) {
      Close(entry);
      return nullptr;
    }
    if (cache.entries.size() >= kCachedEntries) {
      auto oldest = std::min_element(cache.entries.begin(), cache.entries.end(),
                                     [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
      Close(oldest->second);
      cache.entries.erase(oldest);
    }
    it = cache.entries.emplace(pid, std::move(entry)).first;
  }
  it->second.used = ++cache.clock;
  Refresh(it->second, pid, folder);
  return &it->second;
}

// The window of another live process that the handle names, and the start
// time of its owner; false when there is none.
bool FindForeign(HWND hwnd, ForeignWindow* window, uint64_t* start_time) {
  if (!IsForeignHandle(hwnd)) return false;
  Cache& cache = EntryCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  const Entry* entry = EntryOfLocked(cache, ProcessOfHandle(hwnd));
  if (!entry) return false;
  auto it = entry->windows.find(hwnd);
  if (it == entry->windows.end()) return false;
  if (window) *window = it->second;
  if (start_time) *start_time = entry->start_time;
  return true;
}

// Writes the whole entry anew from what this process lists, and opens it for appending.
bool RewriteEntry(Own& own) {
  if (own.fd >= 0) ::close(own.fd);
  own.fd = -1;
  std::string text;
  for (const auto& [hwnd, line] : own.listed) text += line;
  if (ReplaceFileAtomically(own.file, text, false) != ERROR_SUCCESS) return false;
  own.fd = ::open(own.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  own.lines = own.listed.size();
  return own.fd >= 0;
}

bool Append(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DWORD OwnProcessId() {
  DWORD pid = g_own_pid.load(std::memory_order_relaxed);
  if (pid != 0) return pid;
  // Registered before the first id is kept, so no fork can copy a stale one.
  static const bool forget_in_children = pthread_atfork(nullptr, nullptr, ForgetOwnProcessId) == 0;
  pid = static_cast<DWORD>(::getpid());
  if (forget_in_children) g_own_pid.store(pid, std::memory_order_relaxed);
  return pid;
}

HWND NewWindowHandle(uintptr_t serial) {
  const uintptr_t pid = static_cast<uintptr_t>(OwnProcessId());
  return reinterpret_cast<HWND>((pid << 32) | (serial & 0xFFFFFFFFu));
}

DWORD ProcessOfHandle(HWND hwnd) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd) >> 32); }

bool IsForeignHandle(HWND hwnd) { return hwnd && ProcessOfHandle(hwnd) != OwnProcessId(); }

void MarkTopLevelChangedLocked(HWND hwnd) {
  ChangedLocked().push_back(hwnd);
  g_changed = true;
}

void PublishTopLevelWindows() {
  if (!g_changed.exchange(false)) return;
  Own& own = OwnEntry();
  std::lock_guard<std::mutex> publish(own.mutex);
  const DWORD pid = OwnProcessId();
  // What each window that came or went is now: its "+" line, or empty when it is not listed.
  std::vector<std::pair<HWND, std::string>> now;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    std::vector<HWND> changed;
    changed.swap(ChangedLocked());
    for (HWND hwnd : changed) {
      const Window* w = LookupLocked(hwnd);
      const bool listed = w && !w->destroying && !w->parent && ProcessOfHandle(hwnd) == pid;
      now.emplace_back(hwnd, listed ? AddLine(hwnd, w->queue->thread_id, w->cls->name) : std::string());
    }
  }
  if (own.pid != pid) {
    // A forked child: nothing of the parent's entry is its own.
    ProcessStat stat;
    if (!ReadProcessStat(pid, &stat)) return;
    own.pid = pid;
    own.start_time = stat.start_time;
    if (own.fd >= 0) ::close(own.fd);
    own.fd = -1;
    own.file.clear();
    own.listed.clear();
    own.socket = -1;
  }
  std::string journal;
  size_t lines = 0;
  for (auto& [hwnd, line] : now) {
    auto it = own.listed.find(hwnd);
    if (!line.empty() && it == own.listed.end()) {
      journal += line;
      own.listed.emplace(hwnd, std::move(line));
      ++lines;
    } else if (line.empty() && it != own.listed.end()) {
      journal += RemoveLine(hwnd);
      own.listed.erase(it);
      ++lines;
    }
  }
  if (own.listed.empty()) {
    if (own.fd >= 0) ::close(own.fd);
    own.fd = -1;
    if (!own.file.empty()) ::unlink(own.file.c_str());
    own.file.clear();
    return;
  }
  const std::string folder = Folder();
  if (folder.empty() || !StartReceiver(own, folder)) return;
  const std::string file = folder + "/" + EntryName(own.pid, own.start_time);
  if (own.file != file) {
    // First windows, or a runtime folder changed meanwhile.
    if (!own.file.empty()) ::unlink(own.file.c_str());
    if (own.fd >= 0) ::close(own.fd);
    own.fd = -1;
    own.file = file;
  }
  if (own.fd >= 0 && journal.empty()) return;
  own.lines += lines;
  // Stale lines are dropped once they outnumber the live ones.
  if (own.fd < 0 || own.lines > 2 * own.listed.size() + 64 || !Append(own.fd, journal)) {
    if (!RewriteEntry(own)) {
      if (own.fd >= 0) ::close(own.fd);
      own.fd = -1;
    }
  }
}

std::vector<ForeignWindow> ForeignTopLevelWindows() {
  std::vector<ForeignWindow> windows;
  const std::string folder = Folder();
  if (folder.empty()) return windows;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return windows;
  const DWORD self = OwnProcessId();
  std::vector<std::pair<DWORD, uint64_t>> names;
  while (dirent* entry = ::readdir(dir)) {
    unsigned long pid = 0;
    unsigned long long start = 0;
    int used = 0;
    if (std::sscanf(entry->d_name, "%lu-%llu%n", &pid, &start, &used) != 2 || entry->d_name[used] != '\0') continue;
    if (pid != self) names.emplace_back(static_cast<DWORD>(pid), start);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  Cache& cache = EntryCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (const auto& [pid, start] : names) {
    const Entry* entry = EntryOfLocked(cache, pid);
    if (!entry || entry->start_time != start) {
      // Left by a process that ended (or whose pid is now another's).
      RemoveFiles(folder, pid, start);
      continue;
    }
    for (const auto& [hwnd, w] : entry->windows) windows.push_back(w);
  }
  return windows;
}

bool FindForeignWindow(HWND hwnd, ForeignWindow* window) { return FindForeign(hwnd, window, nullptr); }

bool PostToForeignWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  uint64_t start_time = 0;
  if (!FindForeign(hwnd, nullptr, &start_time)) return false;
  const std::string path =
      RuntimeFolderPath(kFolderName) + "/" + EntryName(ProcessOfHandle(hwnd), start_time) + kSocketSuffix;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const Packet packet{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)), message, 0,
                      static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
  const ssize_t sent =
      ::sendto(fd, &packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  return sent == static_cast<ssize_t>(sizeof packet);
}

}  // namespace win32::internal
