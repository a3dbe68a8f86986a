// UTF-8 to wide text and back (code page CP_UTF8); empty for null or empty input.
#pragma once

#include <string>

std::wstring Utf8ToWide(const char* text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);
