// The process's command line and its pseudo handle.
#pragma once

#include "win32/base.h"

// One text, arguments quoted as Windows quotes them: a program started from
// a shell gets its arguments joined.
LPWSTR GetCommandLineW();
// A pseudo handle that stands for the calling process.
HANDLE GetCurrentProcess();
