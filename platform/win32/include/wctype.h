// <wctype.h> with the Windows C runtime's classifications in a given locale.
#pragma once

#include_next <wctype.h>

#include "win32/crt_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero for white space in the locale's character type; a null locale is
// the current one.
int _iswspace_l(wint_t c, _locale_t locale);

#ifdef __cplusplus
}
#endif
