// COM initialisation of a thread, counted as on Windows: the first call on
// a thread gives S_OK, every further one S_FALSE; each needs its
// CoUninitialize.
#pragma once

#include "win32/base.h"

#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)

HRESULT CoInitialize(LPVOID pvReserved);
void CoUninitialize();
