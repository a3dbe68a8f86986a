// Threads, waits, ticks and debugger output.
// Thread ids are the stand-in's own (small, never reused); waits on kernel
// objects time out on the real clock, Sleep and the tick counts read the one
// clock of win32/clock.h.
#pragma once

#include "win32/base.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define STILL_ACTIVE 259L
#define CREATE_SUSPENDED 0x00000004

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                    LPDWORD lpThreadId);
// Returns the suspend count before the call, (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE hThread);
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// Threads and processes: WAIT_OBJECT_0 once ended; mutexes: once the calling
// thread owns it (win32/synch.h); else WAIT_TIMEOUT after the time.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Closing the handle of a running thread or process leaves it running; a
// child process is reaped once it ends.
BOOL CloseHandle(HANDLE hObject);

// STILL_ACTIVE while the process runs; then its exit code (a child ended by a
// signal: 128 + the signal; another process: 0).
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
DWORD GetProcessId(HANDLE Process);

#define PROCESS_TERMINATE 0x0001
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define SYNCHRONIZE 0x00100000L
#define PROCESS_ALL_ACCESS 0x001FFFFFL

// A handle on a process of this user with the rights asked for; null with
// ERROR_INVALID_PARAMETER when there is no such process (or it has ended),
// ERROR_ACCESS_DENIED for another user's process.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Ends the process at once (SIGKILL); needs PROCESS_TERMINATE. FALSE with
// ERROR_ACCESS_DENIED when the handle lacks the right or the process has ended.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

void Sleep(DWORD dwMilliseconds);
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Silent unless the environment variable ZEL_DEBUG_OUTPUT is set; then the
// text goes to stderr (wide text as UTF-8). The test driver can keep them.
void OutputDebugStringW(LPCWSTR lpOutputString);
void OutputDebugStringA(LPCSTR lpOutputString);
