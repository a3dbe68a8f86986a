// The C run-time's thread start, as the program uses it.
#pragma once

#include "win32/base.h"

// A thread handle, closed with CloseHandle; 0 on failure.
uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned(__stdcall* start_address)(void*),
                         void* arglist, unsigned initflag, unsigned* thrdaddr);
