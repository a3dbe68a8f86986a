// FaultCatch: crash reporting of the process. While installed, a crash
// (SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS) writes the signal and a stack
// trace to the log before the process ends.
#pragma once

#include <windows.h>

// Installs the handlers, keeping the ones they replace; TRUE on success.
BOOL FctInitializeWithDefaultSettings();
// Puts the replaced handlers back; TRUE when something was installed.
BOOL FctCleanup();
