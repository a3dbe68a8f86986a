// Global memory blocks: what system calls hand out for the caller to free.
#pragma once

#include "win32/base.h"

#define GMEM_FIXED 0x0000
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A fixed block (the handle is the pointer); null with ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null on success; a null handle is accepted.
HGLOBAL GlobalFree(HGLOBAL block);
