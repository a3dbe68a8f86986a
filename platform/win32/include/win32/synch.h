// Mutexes. A named mutex is shared by every process of the user (a lock file
// per name in $XDG_RUNTIME_DIR, else in a folder of the user's under /tmp);
// the name lives while some process holds a handle on it. Ownership belongs
// to a thread (recursive), is taken with WaitForSingleObject and ended with
// ReleaseMutex or with the last handle of the owning process.
#pragma once

#include "win32/base.h"

// The handle; GetLastError is ERROR_ALREADY_EXISTS when the name existed in
// this or another process (bInitialOwner is then ignored), else 0. Null with
// the last error when the lock file cannot be made.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
// Ends one level of the calling thread's ownership; ERROR_NOT_OWNER when it owns none.
BOOL ReleaseMutex(HANDLE hMutex);
