/*
 * Lists the system's processes from /proc and serves them through NtQuerySystemInformation and the
 * Toolhelp snapshot API. ReadProcessStat parses /proc/<pid>/stat and ProcessImagePath resolves the
 * exe link; ListProcesses combines the two into live entries sorted by pid.
 * NtQuerySystemInformation lays those entries out as a chain of variable-size records in the
 * caller's buffer. CreateToolhelp32Snapshot fixes one list inside a kernel object, and
 * Process32FirstW and Process32NextW walk it with a cursor under the state lock.
 */
#include "process_list.h"

#include <dirent.h>
#include <ntstatus.h>
#include <windows.h>
#include <tlhelp32.h>
#include <unistd.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "handles.h"
#include "internal.h"
#include "win32/error.h"
#include "sync.h"

namespace win32::internal {

bool ReadProcessStat(DWORD pid, ProcessStat* stat) {
  std::string text;
  if (ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &text) != ERROR_SUCCESS) return false;
  // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
  const size_t open = text.find('(');
  // rfind is used so that a ')' inside comm does not end the name early: "12 (a) b) S 1 ..." gives
  // the comm "a) b".
  const size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  stat->pid = pid;
  stat->comm = text.substr(open + 1, close - open - 1);
  std::vector<std::string> fields;  // from the state on: field 3 is fields[0]
  // Skips the ") " after the name, so fields[0] is the one-letter state.
  size_t pos = close + 2;
  while (pos < text.size()) {
    const size_t end = text.find(' ', pos);
    fields.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  // fields[19] must exist; with fields[0] being stat field 3, it is field 22, the start time.
  if (fields.size() < 20) return false;
  stat->state = fields[0].empty() ? '?' : fields[0][0];
  stat->parent = static_cast<DWORD>(std::strtoul(fields[1].c_str(), nullptr, 10));
  // fields[17] is stat field 20, the thread count.
  stat->threads = static_cast<DWORD>(std::strtoul(fields[17].c_str(), nullptr, 10));
  stat->start_time = std::strtoull(fields[19].c_str(), nullptr, 10);
  return true;
}

// Z is a zombie, and X and x are dead processes.
bool ProcessIsLive(const ProcessStat& stat) { return stat.state != 'Z' && stat.state != 'X' && stat.state != 'x'; }

std::wstring ProcessImagePath(DWORD pid, bool* denied) {
  if (denied) *denied = false;
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // readlink does not add a terminator and silently truncates, so a path longer than 4096 bytes is
  // cut to 4096.
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0) {
    // Kernel threads have no exe link and fail with ENOENT, which is not counted as denied.
    if (denied) *denied = errno == EACCES || errno == EPERM;
    return {};
  }
  std::string path(buffer.data(), static_cast<size_t>(n));
  constexpr char kDeleted[] = " (deleted)";
  // Removes the " (deleted)" suffix that the kernel appends to the link of a removed executable. A
  // path made of the suffix alone is kept as it is.
  if (path.size() > sizeof kDeleted - 1 && path.compare(path.size() - (sizeof kDeleted - 1), std::string::npos, kDeleted) == 0)
    path.resize(path.size() - (sizeof kDeleted - 1));
  return FromUtf8(path);
}

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> list;
  DIR* proc = ::opendir("/proc");
  if (!proc) return list;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    // Only names made entirely of digits are pids. Names such as "self" leave *end pointing at a
    // letter and are skipped, and so is an empty name.
    if (!*entry->d_name || *end) continue;
    ProcessStat stat;
    // Processes that ended between readdir and this read, or that are zombies, are left out.
    if (!ReadProcessStat(static_cast<DWORD>(pid), &stat) || !ProcessIsLive(stat)) continue;
    bool denied = false;
    const std::wstring path = ProcessImagePath(stat.pid, &denied);
    std::wstring name;
    if (!path.empty()) {
      // When the path has no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole
      // path is kept.
      name = path.substr(path.find_last_of(L'/') + 1);
    } else if (denied) {
      name = FromUtf8(stat.comm);  // another user's process: the kernel's (short) name
    }
    list.push_back(ProcessEntry{stat.pid, stat.parent, stat.threads, name});
  }
  ::closedir(proc);
  // readdir returns entries in no set order, so the list is sorted by pid here.
  std::sort(list.begin(), list.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return list;
}

}  // namespace win32::internal

namespace {

using namespace win32::internal;

// Floor for the size that NtQuerySystemInformation reports. It is atomic because it is set and
// read without a lock.
std::atomic<ULONG> g_minimum_buffer{0};

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
size_t Align(size_t n) { return (n + 7) & ~size_t{7}; }

class Snapshot : public KernelObject {
 public:
  explicit Snapshot(std::vector<ProcessEntry> entries) : entries(std::move(entries)) {}
  bool IsSignaled() const override { return false; }
  std::vector<ProcessEntry> entries;
  // Index of the entry that the next Process32NextW returns.
  size_t next = 0;  // guarded by the state lock
};

BOOL NextEntry(HANDLE handle, LPPROCESSENTRY32W entry, bool first) {
  std::lock_guard<std::mutex> lock(StateMutex());
  auto snapshot = std::dynamic_pointer_cast<Snapshot>(FindHandleLocked(handle));
  if (!snapshot || !entry) {
    // An unknown handle gives ERROR_INVALID_HANDLE; a valid snapshot with a null entry gives
    // ERROR_INVALID_PARAMETER.
    SetLastError(snapshot ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (entry->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  // Process32FirstW rewinds the cursor, so a snapshot can be walked again from the start.
  if (first) snapshot->next = 0;
  if (snapshot->next >= snapshot->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  const ProcessEntry& e = snapshot->entries[snapshot->next++];
  *entry = PROCESSENTRY32W{sizeof(PROCESSENTRY32W), 0, e.pid, 0, 0, e.threads, e.parent, 8, 0, {}};
  // Names longer than MAX_PATH-1 characters are truncated so that the terminator still fits.
  const size_t n = std::min(e.image_name.size(), static_cast<size_t>(MAX_PATH - 1));
  std::copy_n(e.image_name.begin(), n, entry->szExeFile);
  entry->szExeFile[n] = 0;
  return TRUE;
}

}  // namespace

namespace win32::process_internal {
void SetMinimumProcessBuffer(ULONG bytes) { g_minimum_buffer = bytes; }
}  // namespace win32::process_internal

NTSTATUS WINAPI NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS SystemInformationClass, PVOID SystemInformation,
                                         ULONG SystemInformationLength, PULONG ReturnLength) {
  if (SystemInformationClass != SystemProcessInformation) return STATUS_INVALID_INFO_CLASS;
  // The list is read fresh on each call, so a retry with the reported size can still fail if
  // processes started in between.
  const std::vector<ProcessEntry> list = ListProcesses();
  size_t needed = 0;
  for (const ProcessEntry& e : list) {
    // Each record is the struct followed by the name and its terminator, rounded up to 8 bytes.
    // For "bash" that is Align(sizeof struct + 10), which keeps the next record aligned.
    needed += Align(sizeof(SYSTEM_PROCESS_INFORMATION) + (e.image_name.size() + 1) * sizeof(WCHAR));
  }
  // A test floor larger than the real need makes callers supply, or retry with, that bigger
  // buffer.
  const size_t asked = std::max<size_t>(needed, g_minimum_buffer.load());
  // The size is reported even on failure, so the caller can retry with it.
  if (ReturnLength) *ReturnLength = static_cast<ULONG>(asked);
  if (SystemInformationLength < asked) return STATUS_INFO_LENGTH_MISMATCH;
  if (!SystemInformation) return STATUS_ACCESS_VIOLATION;
  auto* base = static_cast<BYTE*>(SystemInformation);
  size_t offset = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const ProcessEntry& e = list[i];
    const size_t size = Align(sizeof(SYSTEM_PROCESS_INFORMATION) + (e.image_name.size() + 1) * sizeof(WCHAR));
    auto* info = reinterpret_cast<SYSTEM_PROCESS_INFORMATION*>(base + offset);
    // Zeroing the whole record also writes the name's terminator and clears the padding.
    std::memset(info, 0, size);
    // A NextEntryOffset of 0 in the last record ends the chain.
    info->NextEntryOffset = i + 1 < list.size() ? static_cast<ULONG>(size) : 0;
    info->NumberOfThreads = e.threads;
    info->UniqueProcessId = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(e.pid));
    info->BasePriority = 8;
    if (!e.image_name.empty()) {
      // The name is stored directly after the struct, inside the same record.
      auto* name = reinterpret_cast<WCHAR*>(info + 1);
      std::copy(e.image_name.begin(), e.image_name.end(), name);
      // Length leaves out the terminator, and MaximumLength includes it.
      info->ImageName = UNICODE_STRING{static_cast<USHORT>(e.image_name.size() * sizeof(WCHAR)),
                                       static_cast<USHORT>((e.image_name.size() + 1) * sizeof(WCHAR)), name};
    }
    offset += size;
  }
  return STATUS_SUCCESS;
}

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
  if (!(dwFlags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The process list is fixed when the snapshot is created; later changes to the system are not
  // seen by it.
  return AddHandle(std::make_shared<Snapshot>(ListProcesses()));
}

BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) { return NextEntry(hSnapshot, lppe, true); }

BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) { return NextEntry(hSnapshot, lppe, false); }
