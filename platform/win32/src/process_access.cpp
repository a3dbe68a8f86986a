// OpenProcess, TerminateProcess and GetModuleFileNameExW on the process
// objects of process_object.h, with their test hooks.
#include <windows.h>
#include <psapi.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>

#include "process_list.h"
#include "process_object.h"
#include "sync.h"
#include "win32/error.h"

namespace {

using namespace win32::internal;

// Settings for the test hooks; one mutex guards both tables.
struct Hooks {
  std::mutex mutex;
  std::map<DWORD, DWORD> refused;       // pid -> rights that OpenProcess refuses
  std::set<DWORD> without_effect;       // pids that TerminateProcess leaves running
};

Hooks& TheHooks() {
  static Hooks* hooks = new Hooks;
  return *hooks;
}

bool Refused(DWORD pid, DWORD access) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> lock(hooks.mutex);
  auto it = hooks.refused.find(pid);
  // A request is refused when any right it asks for is in the stored mask. With PROCESS_TERMINATE
  // stored, asking for PROCESS_TERMINATE|SYNCHRONIZE is refused, and asking for SYNCHRONIZE alone
  // passes.
  return it != hooks.refused.end() && (it->second & access) != 0;
}

bool WithoutEffect(DWORD pid) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> lock(hooks.mutex);
  return hooks.without_effect.count(pid) != 0;
}

}  // namespace

namespace win32::process_internal {

void RefuseOpenProcess(DWORD pid, DWORD access) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> lock(hooks.mutex);
  // Passing zero removes the entry, because a zero mask could never match any request.
  if (access) {
    hooks.refused[pid] = access;
  } else {
    hooks.refused.erase(pid);
  }
}

void SetTerminateWithoutEffect(DWORD pid, bool on) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> lock(hooks.mutex);
  if (on) {
    hooks.without_effect.insert(pid);
  } else {
    hooks.without_effect.erase(pid);
  }
}

}  // namespace win32::process_internal

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL, DWORD dwProcessId) {
  ProcessStat stat;
  // A pid of 0, a process whose stat cannot be read, and a zombie or dead process all give
  // ERROR_INVALID_PARAMETER.
  if (dwProcessId == 0 || !ReadProcessStat(dwProcessId, &stat) || !ProcessIsLive(stat)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Signal 0 tests permission without sending anything. EPERM means the process exists but cannot
  // be signalled by this process; any other failure falls through.
  if (Refused(dwProcessId, dwDesiredAccess) ||
      (::kill(static_cast<pid_t>(dwProcessId), 0) != 0 && errno == EPERM)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE handle = AddProcessHandle(static_cast<pid_t>(dwProcessId));
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> lock(StateMutex());
  // AddProcessHandle gives the handle full rights; here they are cut down to the rights asked for,
  // which TerminateProcess and GetModuleFileNameExW check later.
  if (auto process = FindProcessLocked(handle)) process->SetAccessLocked(dwDesiredAccess);
  return handle;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  // Because it is declared before the guard, the ProcessObject destructor, which polls and may
  // start a reaping thread, never runs while StateMutex is held.
  std::shared_ptr<ProcessObject> process;  // released after the lock
  std::lock_guard<std::mutex> lock(StateMutex());
  process = FindProcessLocked(hProcess);
  if (!process) return FALSE;
  // A process that has already ended also fails with ERROR_ACCESS_DENIED.
  if (!(process->AccessLocked() & PROCESS_TERMINATE) || process->IsSignaled()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Test hook: reports success without sending a signal and without recording a termination code.
  // hooks.mutex is taken here while StateMutex is held.
  if (WithoutEffect(static_cast<DWORD>(process->pid()))) return TRUE;
  // The signal goes through the pidfd, so a pid that has since been reused by another process
  // cannot be hit.
  if (::syscall(SYS_pidfd_send_signal, process->pidfd(), SIGKILL, nullptr, 0) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The code is recorded only after the signal was sent; IsSignaled reports it once the process
  // has ended by a signal.
  process->SetTerminationCodeLocked(uExitCode);
  return TRUE;
}

DWORD GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  pid_t pid;
  {
    std::shared_ptr<ProcessObject> process;  // released after the lock
    std::lock_guard<std::mutex> lock(StateMutex());
    process = FindProcessLocked(hProcess);
    if (!process) return 0;
    const DWORD needed = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
    if ((process->AccessLocked() & needed) != needed) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    pid = process->pid();
  }
  // Only the main module (null hModule) is supported, and this is checked after the access rights.
  if (hModule || !lpFilename || nSize == 0) {
    SetLastError(hModule ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool denied = false;
  const std::wstring path = ProcessImagePath(static_cast<DWORD>(pid), &denied);
  if (path.empty()) {
    SetLastError(denied ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return 0;
  }
  // Output is truncated to nSize-1 characters and the count written is returned. For example, a
  // 20-character path with nSize 10 copies 9 characters and returns 9, with no error set.
  const size_t n = std::min(path.size(), static_cast<size_t>(nSize - 1));
  std::copy_n(path.begin(), n, lpFilename);
  lpFilename[n] = 0;
  return static_cast<DWORD>(n);
}
