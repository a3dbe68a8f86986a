// Modules: an in-process table stands in for the DLLs the program loads by
// name. "kernel32" is always loaded; helper libraries register themselves.
#pragma once

#include "win32/base.h"
#include "win32/error.h"

// Exports are cast to their real type before a call; a void() pointer type
// lets that cast compile without -Wcast-function-type.
typedef void(WINAPI* FARPROC)();

// Reasons of a library's DllMain.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Without an extension, ".dll" is implied; a path is looked up by its last
// component. Names compare without regard to case.
HMODULE GetModuleHandleW(LPCWSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// The running executable for a null module (or its handle); truncates to
// size - 1 characters with ERROR_INSUFFICIENT_BUFFER and returns size.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
