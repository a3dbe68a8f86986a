// The process list: NTDLL's NtQuerySystemInformation (class 5) and the
// Toolhelp snapshot of KERNEL32, both looked up at run time.
#include <ntstatus.h>
#include <signal.h>
#include <sys/wait.h>
#include <windows.h>
#include <tlhelp32.h>
#include <unistd.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "win32/testing/child_process.h"
#include "win32/testing/process_driver.h"

namespace {

using NtQuery = NTSTATUS(WINAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
using Snapshot = HANDLE(WINAPI*)(DWORD, DWORD);
using Walk = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32W);

// readlink does not terminate its output, so the string is built from the returned length. The
// name is whatever follows the last '/'; when there is no '/', rfind gives npos, npos + 1 wraps to
// 0, and the whole text is kept.
std::wstring OwnName() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  std::string text(path, n > 0 ? static_cast<size_t>(n) : 0);
  text = text.substr(text.rfind('/') + 1);
  return std::wstring(text.begin(), text.end());
}

// The query is looked up at run time in NTDLL.DLL; a null result makes QueryProcesses return an
// empty map.
NtQuery LookUpQuery() {
  HMODULE ntdll = LoadLibraryW(L"NTDLL.DLL");
  return ntdll ? reinterpret_cast<NtQuery>(GetProcAddress(ntdll, "NtQuerySystemInformation")) : nullptr;
}

// pid -> image name, read with a buffer that starts at `size` and doubles.
std::map<DWORD, std::wstring> QueryProcesses(ULONG size = 0x4000, int* rounds = nullptr) {
  NtQuery query = LookUpQuery();
  std::map<DWORD, std::wstring> names;
  if (!query) return names;
  std::vector<BYTE> buffer(size);
  NTSTATUS status;
  int n = 0;
  // Each STATUS_INFO_LENGTH_MISMATCH doubles the buffer and counts one round; the required-size
  // output is null here, so only the doubling finds a size that fits.
  while ((status = query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr)) ==
         STATUS_INFO_LENGTH_MISMATCH) {
    buffer.resize(buffer.size() * 2);
    ++n;
  }
  if (rounds) *rounds = n;
  EXPECT_EQ(status, STATUS_SUCCESS);
  // Entries are chained by NextEntryOffset, a byte offset from one entry to the next; an offset of
  // 0 marks the last entry.
  for (size_t offset = 0;;) {
    auto* info = reinterpret_cast<SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
    // The pid arrives in a handle-typed field, and ImageName.Length counts bytes, hence the
    // division by sizeof(WCHAR); a null Buffer gives an empty name.
    names[static_cast<DWORD>(reinterpret_cast<uintptr_t>(info->UniqueProcessId))] =
        std::wstring(info->ImageName.Buffer ? info->ImageName.Buffer : L"", info->ImageName.Length / sizeof(WCHAR));
    if (info->NextEntryOffset == 0) break;
    offset += info->NextEntryOffset;
  }
  return names;
}

// Builds the same pid-to-name map from a Toolhelp snapshot, with its three functions looked up in
// KERNEL32.DLL; if any lookup fails, the map is empty.
std::map<DWORD, std::wstring> SnapshotProcesses() {
  HMODULE kernel32 = LoadLibraryW(L"KERNEL32.DLL");
  auto create = reinterpret_cast<Snapshot>(GetProcAddress(kernel32, "CreateToolhelp32Snapshot"));
  auto first = reinterpret_cast<Walk>(GetProcAddress(kernel32, "Process32FirstW"));
  auto next = reinterpret_cast<Walk>(GetProcAddress(kernel32, "Process32NextW"));
  std::map<DWORD, std::wstring> names;
  if (!create || !first || !next) return names;
  HANDLE snapshot = create(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  // dwSize must equal the full entry size, or the walk fails with ERROR_BAD_LENGTH, as the last
  // test shows.
  entry.dwSize = sizeof entry;
  for (BOOL more = first(snapshot, &entry); more; more = next(snapshot, &entry)) names[entry.th32ProcessID] = entry.szExeFile;
  // The walk stops when a call fails, and that failure must be ERROR_NO_MORE_FILES rather than
  // some other error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(CloseHandle(snapshot));
  FreeLibrary(kernel32);
  return names;
}

TEST(ProcessList, BothListsNameLiveProcessesByTheirExecutablesFileNameAndLeaveOutEndedOnes) {
  win32::testing::ChildProcess child(ZEL_WINDOW_PEER_PATH, {"-"});
  ASSERT_EQ(child.ReadLine(), "ready");
  const DWORD own = GetCurrentProcessId();
  const DWORD peer = static_cast<DWORD>(child.pid());
  // The lambda adapts SnapshotProcesses to QueryProcesses's signature, and the unary + turns it
  // into a plain function pointer, so both lists run through the same checks.
  for (auto list : {&QueryProcesses, +[](ULONG, int*) { return SnapshotProcesses(); }}) {
    const auto names = list(0x4000, nullptr);
    ASSERT_TRUE(names.count(own));
    EXPECT_EQ(names.at(own), OwnName());
    ASSERT_TRUE(names.count(peer));
    EXPECT_EQ(names.at(peer), L"win32_window_peer");
  }

  // Ended but not reaped yet: no longer listed.
  kill(child.pid(), SIGKILL);
  siginfo_t info{};
  // WNOWAIT waits for the exit without reaping, so the peer stays an ended but unreaped process
  // while both lists are read.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(QueryProcesses().count(peer));
  EXPECT_FALSE(SnapshotProcesses().count(peer));
}

TEST(ProcessList, ASmallBufferAsksForTheSizeNeeded) {
  NtQuery query = LookUpQuery();
  ASSERT_NE(query, nullptr);
  BYTE small[16];
  ULONG needed = 0;
  // A 16-byte buffer is too small, and the size needed is written back.
  EXPECT_EQ(query(SystemProcessInformation, small, sizeof small, &needed), STATUS_INFO_LENGTH_MISMATCH);
  EXPECT_GT(needed, sizeof small);
  // Only the process-list class is answered; SystemBasicInformation gives
  // STATUS_INVALID_INFO_CLASS.
  EXPECT_EQ(query(SystemBasicInformation, small, sizeof small, &needed), STATUS_INVALID_INFO_CLASS);

  // With the hook the list needs at least 1 MiB: 0x4000 doubles six times.
  win32::testing::MinimumProcessBufferScope minimum(1 << 20);
  ULONG asked = 0;
  std::vector<BYTE> buffer(0x4000);
  EXPECT_EQ(query(SystemProcessInformation, buffer.data(), 0x4000, &asked), STATUS_INFO_LENGTH_MISMATCH);
  // With the hook active, the size asked for is exactly the minimum, 1 << 20.
  EXPECT_EQ(asked, 1u << 20);
  int rounds = 0;
  EXPECT_TRUE(QueryProcesses(0x4000, &rounds).count(GetCurrentProcessId()));
  EXPECT_EQ(rounds, 6);
}

TEST(ProcessList, TheSnapshotWantsTheEntrysSizeAndIsAHandle) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry = {};
  // One byte short of the entry's size is refused with ERROR_BAD_LENGTH; the full size then
  // succeeds.
  entry.dwSize = sizeof entry - 1;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  entry.dwSize = sizeof entry;
  EXPECT_TRUE(Process32FirstW(snapshot, &entry));
  EXPECT_TRUE(CloseHandle(snapshot));
  // After CloseHandle the snapshot is no longer a handle, so walking on fails with
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(Process32NextW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Flags of 0 ask for nothing and give INVALID_HANDLE_VALUE.
  EXPECT_EQ(CreateToolhelp32Snapshot(0, 0), INVALID_HANDLE_VALUE);
}

}  // namespace
