// The process's command line as one text, arguments quoted as Windows
// quotes them (a program started from a shell gets its arguments joined).
#pragma once

#include "win32/base.h"

LPWSTR GetCommandLineW();
