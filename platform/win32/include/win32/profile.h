// Profile (ini) files. Sections and keys compare without regard to case.
// A file that begins with a UTF-16LE byte-order mark is read and written as
// UTF-16LE; others as UTF-8. Writes replace the whole file atomically.
#pragma once

#include "win32/base.h"
#include "win32/error.h"

// Copies the value (or the default when the file, section or key is missing)
// truncated to size - 1 characters; returns the characters copied.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR out, DWORD size,
                               LPCWSTR path);
// Creates the file and the section as needed. A null value deletes the key,
// a null key the whole section.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path);
