// The installer's arguments of the last call and the result push onto its
// string stack.
#pragma once

#include <windows.h>

#include <string>

#include "nsis_plugin.h"

// Kept at every call of an export; only string_size, variables and stacktop are used.
extern HWND g_hwndParent;
extern int g_stringSize;
extern nsis::tchar_t* g_variables;
extern nsis::stack_t** g_stacktop;

// Keeps the installer's arguments of this call.
void KeepInstallerArguments(HWND parent, int string_size, nsis::tchar_t* variables, nsis::stack_t** stacktop);

// Pushes the text as a new top entry (at most string_size units with the
// terminator); nothing without a stack.
void PushStackString(const std::wstring& text);
// Pushes the number written with "%d".
void PushStackInt(int value);

// An installer variable as wide text; empty without variables.
std::wstring InstallerVariable(int index);
