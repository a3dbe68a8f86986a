// The program's own file version and dotted version texts.
#pragma once

#include <windows.h>

#include <string>

// "FileVersion" of string table "080404b0" of the program's version resource.
// FALSE, output untouched, when it cannot be read. The narrow form uses the
// ANSI code page.
BOOL GetModuleFileVersion(std::wstring& version);
BOOL GetModuleFileVersionA(std::string& version);

// -1, 0 or +1, token by token after splitting at runs of dots. Numeric tokens
// compare as numbers (1.0.10.0 > 1.0.9.0), others as text; 0 only when every
// token is the same text.
int CompareVersions(const std::wstring& a, const std::wstring& b);

// Four tokens, each "0" or with a non-zero leading number.
bool IsFourPartVersion(const std::wstring& text);
