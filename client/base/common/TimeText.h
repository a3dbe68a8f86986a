// Local-time texts.
#pragma once

#include <cstdint>
#include <string>

// pattern printf-formatted with the local year, month, day, hour, minute, second.
std::wstring FormatLocalTime(const std::wstring& pattern);
// pattern printf-formatted with the local year, month, day.
std::wstring FormatLocalDate(const std::wstring& pattern);
// Seconds since 1970 (UTC) by the system clock.
int64_t CurrentUnixTime();
// Six numbers read with pattern (scanf-style) as a local time; the C library
// decides daylight-saving time. Fields the text lacks are 0.
int64_t ParseTimeText(const std::string& text, const std::string& pattern);
// The local time as "2018-7-5 9:05:07": minute and second padded to two digits.
std::string FormatTimeText(int64_t time);
