// The C runtime's locale handle, shared by <locale.h> and <wctype.h>.
#pragma once

struct __crt_locale_pointers;
typedef struct __crt_locale_pointers* _locale_t;
