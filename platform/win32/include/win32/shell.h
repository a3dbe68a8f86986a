// Shell "open": a document, program or address is handed to the shell.
// Calls are recorded for the test driver. ShellExecuteW starts a program
// called without parameters and folder, detached; ShellExecuteExW starts a
// program called without parameters as a process it can watch. Nothing else
// is started or opened. Started programs get default signal handling.
#pragma once

#include "win32/base.h"

// ShellExecuteW results of 32 and below are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
#define ERROR_NO_ASSOCIATION 1155L

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // the result code of ShellExecuteW
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;  // with SEE_MASK_NOCLOSEPROCESS: the started process, null when none was started
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

// Verbs: null or "open", "runas", "explore". An address with a scheme
// ("https://...") opens; a file or folder must exist (SE_ERR_FNF, or
// SE_ERR_PNF when its folder is missing too); another verb gives SE_ERR_NOASSOC.
// A program (a file that may be executed, or one without an extension) opened
// without parameters and folder is started detached: its own session, no
// arguments, the caller's working folder; the call does not wait for it.
// SE_ERR_FNF when it cannot be executed.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd);
// As ShellExecuteW, but with the verb null or "open" on an existing file: a
// regular file with an execute bit, or named "*.exe" in any case (the owner's
// execute bit is then set, as Windows needs none), is started in a session of
// its own, as the caller's child, in lpDirectory when given; with
// SEE_MASK_NOCLOSEPROCESS hProcess is its handle (WaitForSingleObject,
// GetExitCodeProcess, CloseHandle). Called with parameters it is only
// recorded (no arguments are passed on). Any other file fails with
// ERROR_NO_ASSOCIATION; one that cannot be run with ERROR_BAD_EXE_FORMAT
// (hInstApp ERROR_BAD_FORMAT). FALSE with the last error set on failure,
// hInstApp holds the code.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW pExecInfo);
