// The installer plug-in: finds, closes and ends the running launcher and
// client, and tells a running client that an update is in.
#pragma once

#include <windows.h>

#include <string>

#include "nsis_plugin.h"

// Keeps the module instance; TRUE. C linkage: the system's DLL start-up calls it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
// The module instance that DllMain kept.
extern HINSTANCE g_hInstance;

// Pushes 0 when the launcher or the client runs, 603 when neither does, or an error code.
NSIS_PLUGIN_EXPORT void FindZelProcess(HWND parent, int string_size, nsis::tchar_t* variables, nsis::stack_t** stacktop,
                                       nsis::extra_parameters* extra);
// Closes and ends the launcher, then the client: pushes 603 when none runs
// any more, else -1 or an error code.
NSIS_PLUGIN_EXPORT void KillZelProcess(HWND parent, int string_size, nsis::tchar_t* variables, nsis::stack_t** stacktop,
                                       nsis::extra_parameters* extra);
// Posts the update-done message to every main frame of the client; pushes 0.
NSIS_PLUGIN_EXPORT void PostZelUpdateDoneMessage(HWND parent, int string_size, nsis::tchar_t* variables,
                                                 nsis::stack_t** stacktop, nsis::extra_parameters* extra);

// One pass of KillZelProcess over a program's name: its result code.
int CloseAndEndProgram(const std::wstring& name);
