// Process status: the executable of another process.
// As the real header: include <windows.h> first.
#pragma once

// The full path of the process's executable (only the main module: hModule
// null); needs PROCESS_QUERY_INFORMATION and PROCESS_VM_READ. A path that
// does not fit is cut to nSize - 1 characters and a terminator, and the call
// still succeeds: the result is then nSize - 1. 0 on failure.
DWORD GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
