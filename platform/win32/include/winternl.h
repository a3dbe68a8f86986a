// NTDLL's system information query: the process list. Programs look
// NtQuerySystemInformation up in "ntdll.dll" at run time.
#pragma once

// Basic types only, as the real header: what windows.h adds is not here.
#include "win32/base.h"

typedef LONG NTSTATUS;
#define NT_SUCCESS(status) (((NTSTATUS)(status)) >= 0)
// The STATUS_ codes come from <ntstatus.h>.

typedef struct _UNICODE_STRING {
  USHORT Length;         // bytes, without a terminator
  USHORT MaximumLength;  // bytes
  PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;

typedef enum _SYSTEM_INFORMATION_CLASS {
  SystemBasicInformation = 0,
  SystemProcessInformation = 5,
} SYSTEM_INFORMATION_CLASS;

// One entry of the process list; the next one lies NextEntryOffset bytes
// further (0 on the last). ImageName is the executable's file name, empty for
// processes without one.
typedef struct _SYSTEM_PROCESS_INFORMATION {
  ULONG NextEntryOffset;
  ULONG NumberOfThreads;
  BYTE Reserved1[48];
  UNICODE_STRING ImageName;
  LONG BasePriority;
  HANDLE UniqueProcessId;
  PVOID Reserved2;
  ULONG HandleCount;
  ULONG SessionId;
  PVOID Reserved3;
  SIZE_T PeakVirtualSize;
  SIZE_T VirtualSize;
  ULONG Reserved4;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
} SYSTEM_PROCESS_INFORMATION, *PSYSTEM_PROCESS_INFORMATION;

// Only SystemProcessInformation is answered; a buffer too small gives
// STATUS_INFO_LENGTH_MISMATCH with the size needed in *ReturnLength.
NTSTATUS WINAPI NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS SystemInformationClass, PVOID SystemInformation,
                                         ULONG SystemInformationLength, PULONG ReturnLength);
