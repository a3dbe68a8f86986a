// Generic-text names of a Unicode build: TCHAR is wchar_t.
#pragma once

typedef wchar_t TCHAR;
typedef wchar_t* LPTSTR;
typedef const wchar_t* LPCTSTR;

#define _T(x) L##x
#define _TEXT(x) L##x
#define _ttoi _wtoi
#define _tcsicmp _wcsicmp
