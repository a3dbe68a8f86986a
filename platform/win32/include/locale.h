// <locale.h> with the Windows C runtime's locale objects beside the C library's.
#pragma once

#include_next <locale.h>

#include "win32/crt_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

// A locale for one category (LC_CTYPE, ...) or LC_ALL, by its Windows name:
// "C", or a code page alone such as ".UTF-8" (also ".utf8"), which here is the
// C library's "C.UTF-8"; a language-region name ("en-US", "en-US.UTF-8") is
// the C library's locale of that name when installed. Null for any other.
_locale_t _create_locale(int category, const char* locale);
void _free_locale(_locale_t locale);

#ifdef __cplusplus
}
#endif
