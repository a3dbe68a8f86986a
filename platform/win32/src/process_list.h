// The processes of the system, read from /proc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/base.h"

namespace win32::internal {

struct ProcessStat {
  DWORD pid = 0;
  DWORD parent = 0;
  char state = '?';
  DWORD threads = 0;
  uint64_t start_time = 0;  // clock ticks after boot: with the pid it names one process
  std::string comm;
};

// False when the process does not exist.
bool ReadProcessStat(DWORD pid, ProcessStat* stat);
// Running, and not ended while waiting to be reaped.
bool ProcessIsLive(const ProcessStat& stat);

// The executable's full path; empty for processes without one (kernel
// threads). `denied` tells whether the path could not be read for lack of rights.
std::wstring ProcessImagePath(DWORD pid, bool* denied = nullptr);

struct ProcessEntry {
  DWORD pid;
  DWORD parent;
  DWORD threads;
  std::wstring image_name;  // file name of the executable, empty when it has none
};

// Live processes in pid order; ended, unreaped ones are left out.
std::vector<ProcessEntry> ListProcesses();

}  // namespace win32::internal

namespace win32::process_internal {
// Test hooks. NtQuerySystemInformation asks for at least this many bytes (0: the real need).
void SetMinimumProcessBuffer(ULONG bytes);
// OpenProcess refuses the process when any of these rights is asked for (0: no longer).
void RefuseOpenProcess(DWORD pid, DWORD access);
// TerminateProcess reports success for the process but leaves it running.
void SetTerminateWithoutEffect(DWORD pid, bool on);
}  // namespace win32::process_internal
