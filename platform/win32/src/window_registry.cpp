#include "window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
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
#include <mutex>
#include <sstream>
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
  std::string file;    // the entry last written; empty when there is none
  int socket = -1;
  std::string socket_path;
};

Own& OwnEntry() {
  static Own* own = new Own;  // never destroyed: the receiver may outlive main
  return *own;
}

std::atomic<bool> g_changed{false};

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
  if (own.socket >= 0) return true;
  own.socket_path = folder + "/" + EntryName(own.pid, own.start_time) + kSocketSuffix;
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
  std::atexit([] {
    Own& o = OwnEntry();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.pid != OwnProcessId()) return;
    if (!o.file.empty()) ::unlink(o.file.c_str());
    ::unlink(o.socket_path.c_str());
  });
  return true;
}

std::string FormatEntry(const std::vector<ForeignWindow>& windows) {
  std::string text;
  for (const ForeignWindow& w : windows) {
    char head[64];
    std::snprintf(head, sizeof head, "%llx %lu ", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w.hwnd)),
                  static_cast<unsigned long>(w.thread_id));
    text += head + ToUtf8(w.class_name) + "\n";
  }
  return text;
}

std::vector<ForeignWindow> ParseEntry(const std::string& text, DWORD pid) {
  std::vector<ForeignWindow> windows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) continue;
    ForeignWindow w;
    w.hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(line.c_str(), nullptr, 16)));
    w.thread_id = static_cast<DWORD>(std::strtoul(line.c_str() + first + 1, nullptr, 10));
    w.class_name = FromUtf8(line.substr(second + 1));
    w.process_id = pid;
    if (ProcessOfHandle(w.hwnd) == pid) windows.push_back(std::move(w));
  }
  return windows;
}

// Entries of other live processes (only `only_pid`'s when it is not 0); the
// files of ended processes are removed on the way.
std::vector<ForeignWindow> ReadEntries(DWORD only_pid) {
  std::vector<ForeignWindow> windows;
  const std::string folder = Folder();
  if (folder.empty()) return windows;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return windows;
  const DWORD self = OwnProcessId();
  std::vector<std::pair<DWORD, std::string>> names;
  while (dirent* entry = ::readdir(dir)) {
    unsigned long pid = 0;
    unsigned long long start = 0;
    int used = 0;
    if (std::sscanf(entry->d_name, "%lu-%llu%n", &pid, &start, &used) != 2 || entry->d_name[used] != '\0') continue;
    if (pid == self || (only_pid && pid != only_pid)) continue;
    const std::string path = folder + "/" + entry->d_name;
    ProcessStat stat;
    if (!ReadProcessStat(static_cast<DWORD>(pid), &stat) || !ProcessIsLive(stat) || stat.start_time != start) {
      ::unlink(path.c_str());
      ::unlink((path + kSocketSuffix).c_str());
      continue;
    }
    names.emplace_back(static_cast<DWORD>(pid), path);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const auto& [pid, path] : names) {
    std::string text;
    if (ReadWholeFile(path, &text) != ERROR_SUCCESS) continue;
    for (ForeignWindow& w : ParseEntry(text, pid)) windows.push_back(std::move(w));
  }
  return windows;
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

void MarkTopLevelChangedLocked() { g_changed = true; }

void PublishTopLevelWindows() {
  if (!g_changed.exchange(false)) return;
  Own& own = OwnEntry();
  std::lock_guard<std::mutex> publish(own.mutex);
  std::vector<ForeignWindow> windows;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    for (HWND hwnd : State().top_level) {
      const Window* w = LookupLocked(hwnd);
      if (w && !w->destroying) windows.push_back(ForeignWindow{hwnd, 0, w->queue->thread_id, w->cls->name});
    }
  }
  const DWORD pid = OwnProcessId();
  if (own.pid != pid) {
    // A forked child: nothing of the parent's entry is its own.
    ProcessStat stat;
    if (!ReadProcessStat(pid, &stat)) return;
    own.pid = pid;
    own.start_time = stat.start_time;
    own.file.clear();
    own.socket = -1;
  }
  if (windows.empty()) {
    if (!own.file.empty()) ::unlink(own.file.c_str());
    own.file.clear();
    return;
  }
  const std::string folder = Folder();
  if (folder.empty() || !StartReceiver(own, folder)) return;
  const std::string file = folder + "/" + EntryName(own.pid, own.start_time);
  if (!own.file.empty() && own.file != file) ::unlink(own.file.c_str());
  if (ReplaceFileAtomically(file, FormatEntry(windows), false) == ERROR_SUCCESS) own.file = file;
}

std::vector<ForeignWindow> ForeignTopLevelWindows() { return ReadEntries(0); }

bool FindForeignWindow(HWND hwnd, ForeignWindow* window) {
  if (!IsForeignHandle(hwnd)) return false;
  for (ForeignWindow& w : ReadEntries(ProcessOfHandle(hwnd))) {
    if (w.hwnd == hwnd) {
      if (window) *window = std::move(w);
      return true;
    }
  }
  return false;
}

bool PostToForeignWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ForeignWindow w;
  if (!FindForeignWindow(hwnd, &w)) return false;
  const std::string folder = Folder();
  ProcessStat stat;
  if (!ReadProcessStat(w.process_id, &stat)) return false;
  const std::string path = folder + "/" + EntryName(w.process_id, stat.start_time) + kSocketSuffix;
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
