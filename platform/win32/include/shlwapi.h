// Path helpers of the shell's light-weight utility library.
#pragma once

#include <windows.h>

BOOL PathFileExistsW(LPCWSTR path);
// The name after the last '/' or '\'.
LPWSTR PathFindFileNameW(LPCWSTR path);
// The last '.' of the file name, or the terminating zero when it has none.
LPWSTR PathFindExtensionW(LPCWSTR path);
LPSTR PathFindExtensionA(LPCSTR path);
