// The program's own file version and dotted version texts.
#pragma once

#include <windows.h>

#include <string>

// "FileVersion" of string table "080404b0" of the program's version resource.
// FALSE, output untouched, when it cannot be read. The narrow form uses the
// ANSI code page.
BOOL GetModuleFileVersion(std::wstring& version);
BOOL GetModuleFileVersionA(std::string& version);

// -1, 0 or +1: token by token after splitting at runs of dots, each by the
// number it starts with (as _wtoi reads it, at any length), then by the rest
// of the token as text (1.0.10.0 > 1.0.9.0 > 1.0.1a.0); a missing token reads
// as an empty one. Only when every token is equal that way do the whole texts
// decide, so 0 means equal texts.
int CompareVersions(const std::wstring& a, const std::wstring& b);

// Four tokens, each "0" or with a non-zero leading number.
bool IsFourPartVersion(const std::wstring& text);
