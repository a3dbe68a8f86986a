// <time.h> with the Windows C runtime's own calls beside the C library's.
#pragma once

#include_next <time.h>

#ifndef _ERRCODE_DEFINED
#define _ERRCODE_DEFINED
typedef int errno_t;
#endif

// Largest time the runtime converts (3001-01-01 07:59:59 UTC).
#define _MAX__TIME64_T 0x793406fffLL

#ifdef __cplusplus
extern "C" {
#endif

// A UTC calendar time to seconds, normalising the fields (day 32 is the next
// month's first); -1 before 1970-01-01 00:00:00 or after 3000-12-31 23:59:59
// UTC, the fields left as they were.
time_t _mkgmtime(struct tm* time);
// The calendar time, UTC or local, of seconds. The result comes first; 0, or
// EINVAL for a null argument or a time below 0 or above _MAX__TIME64_T, with
// every field of a given result set to -1.
errno_t gmtime_s(struct tm* result, const time_t* time);
errno_t localtime_s(struct tm* result, const time_t* time);

#ifdef __cplusplus
}
#endif
