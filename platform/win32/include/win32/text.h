// Code-page conversion. Wide text is UTF-32 here; the ANSI code page is UTF-8.
#pragma once

#include "win32/base.h"
#include "win32/error.h"

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// A length of -1 takes the text up to and including its terminating zero.
// With an output size of 0 the call returns the size needed. Invalid input
// becomes U+FFFD unless the *_ERR_INVALID_CHARS flag asks for failure.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR out, int out_size);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR text, int length, LPSTR out, int out_size,
                        LPCSTR default_char, LPBOOL used_default_char);

// C runtime's wide helpers.
int _wtoi(const wchar_t* text);
int _wcsicmp(const wchar_t* a, const wchar_t* b);
// Compares without regard to case (any letter, not only ASCII): -1, 0 or 1.
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
