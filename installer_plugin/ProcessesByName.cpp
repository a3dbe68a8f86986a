/*
 * Walks the process list and hands each process whose image name matches to a Walk. The Walk keeps
 * only processes in the install folder, then stops at the first (find) or ends each (end). The
 * list comes from NtQuerySystemInformation on the NT platform and from a Toolhelp snapshot on 9x,
 * both looked up at run time. A walk's own error code wins over the Walk's result.
 */
#include "ProcessesByName.h"

// The status codes come from ntstatus.h alone: windows.h leaves its own out.
#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS

#include <ntstatus.h>
#include <shlwapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "InstallFolder.h"
#include "base/common/OsVersion.h"

namespace {

constexpr ULONG kFirstBufferSize = 0x4000;
constexpr DWORD kEndWaitMs = 1000;

using NtQuerySystemInformationFn = NTSTATUS(WINAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
using CreateToolhelp32SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
using Process32Fn = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32W);

// A function of a loaded library as its own type; null when missing. The
// cast goes through the generic function type that GetProcAddress's stands for.
template <class Fn>
Fn LookUp(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// What the walk over the matches has done.
class Walk {
 public:
  explicit Walk(ProcessAction action) : action_(action) {}

  // Takes one process of the name; false when the walk stops.
  bool Take(DWORD pid) {
    // A same-named program outside the install folder is skipped, and the walk goes on.
    if (!IsProcessInInstallFolder(pid)) return true;
    found_ = true;
    if (action_ == ProcessAction::kFind) return false;
    // SYNCHRONIZE for the wait below.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    // The first process that cannot be opened or ended stops the walk.
    if (!process || !TerminateProcess(process, 0)) {
      if (process) CloseHandle(process);
      failed_ = true;
      return false;
    }
    WaitForSingleObject(process, kEndWaitMs);
    CloseHandle(process);
    ++ended_;
    return true;
  }

  // Three matches where two end and the third fails give 602; a failure on the first gives 601.
  int Result() const {
    if (!found_) return kResultNotRunning;
    if (action_ == ProcessAction::kFind) return kResultFound;
    if (ended_ == 0) return kResultNoneEnded;
    return failed_ ? kResultEndFailed : kResultFound;
  }

 private:
  ProcessAction action_;
  bool found_ = false;
  bool failed_ = false;
  int ended_ = 0;
};

// NT: the process list of NtQuerySystemInformation; 0 or an error code.
int WalkNtProcesses(const std::wstring& name, Walk& walk) {
  HMODULE ntdll = LoadLibraryW(L"NTDLL.DLL");
  if (!ntdll) return kResultNoNtdll;
  auto query = LookUp<NtQuerySystemInformationFn>(ntdll, "NtQuerySystemInformation");
  if (!query) {
    FreeLibrary(ntdll);
    return kResultNoQuery;
  }
  ULONG size = kFirstBufferSize;
  void* buffer = std::malloc(size);
  NTSTATUS status = STATUS_INFO_LENGTH_MISMATCH;
  // Each STATUS_INFO_LENGTH_MISMATCH doubles the buffer, starting from 16 KB. Past 0x7FFFFFFF,
  // doubling would overflow ULONG, so the buffer becomes null and the list counts as unreadable.
  while (buffer && (status = query(SystemProcessInformation, buffer, size, nullptr)) == STATUS_INFO_LENGTH_MISMATCH) {
    std::free(buffer);
    buffer = size <= 0x7FFFFFFF ? std::malloc(size *= 2) : nullptr;
  }
  // The query has filled the buffer, so ntdll can be freed before the walk.
  FreeLibrary(ntdll);
  if (!buffer || !NT_SUCCESS(status)) {
    std::free(buffer);
    return kResultListUnreadable;
  }
  for (const BYTE* entry = static_cast<const BYTE*>(buffer);;) {
    const auto* info = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(entry);
    // ImageName is counted in bytes and may lack a terminator, hence the length division; an entry
    // without a name is skipped.
    if (info->ImageName.Buffer && info->ImageName.Length) {
      const std::wstring image(info->ImageName.Buffer, info->ImageName.Length / sizeof(WCHAR));
      // UniqueProcessId holds the process id in a handle-sized field.
      const auto pid = static_cast<DWORD>(reinterpret_cast<uintptr_t>(info->UniqueProcessId));
      if (lstrcmpiW(image.c_str(), name.c_str()) == 0 && !walk.Take(pid)) break;
    }
    // A zero NextEntryOffset marks the last entry.
    if (info->NextEntryOffset == 0) break;
    entry += info->NextEntryOffset;
  }
  std::free(buffer);
  return 0;
}

// 9x: a Toolhelp snapshot; 0 or an error code.
int WalkToolhelpProcesses(const std::wstring& name, Walk& walk) {
  HMODULE kernel32 = LoadLibraryW(L"KERNEL32.DLL");
  // A kernel32 that cannot be loaded reads as no match (603).
  if (!kernel32) return kResultNotRunning;
  auto snapshot_of = LookUp<CreateToolhelp32SnapshotFn>(kernel32, "CreateToolhelp32Snapshot");
  auto first = LookUp<Process32Fn>(kernel32, "Process32FirstW");
  auto next = LookUp<Process32Fn>(kernel32, "Process32NextW");
  if (snapshot_of && first && next) {
    HANDLE snapshot = snapshot_of(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
      PROCESSENTRY32W entry = {};
      entry.dwSize = sizeof(PROCESSENTRY32W);
      for (BOOL more = first(snapshot, &entry); more; more = next(snapshot, &entry)) {
        // PathFindFileNameW keeps just the file name in case szExeFile holds a full path.
        if (lstrcmpiW(PathFindFileNameW(entry.szExeFile), name.c_str()) == 0 && !walk.Take(entry.th32ProcessID)) break;
      }
      CloseHandle(snapshot);
    }
  }
  FreeLibrary(kernel32);
  return 0;
}

}  // namespace

int FindOrKillProcessesByName(const std::wstring& name, ProcessAction action) {
  OsVersionInfo os = {};
  if (!IdentifyOsFromTable(os) && !IdentifyOsByProbing(os)) return kResultUnknownOs;
  Walk walk(action);
  int error = 0;
  // 2 is the NT platform id and 1 the 9x one; any other stops with 605.
  if (os.platformId == 2) {
    error = WalkNtProcesses(name, walk);
  } else if (os.platformId == 1) {
    error = WalkToolhelpProcesses(name, walk);
  } else {
    return kResultUnknownPlatform;
  }
  return error ? error : walk.Result();
}
