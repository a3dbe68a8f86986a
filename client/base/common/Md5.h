// MD5 (RFC 1321) through the system library "Cryptdll.dll".
#pragma once

#include <string>

// 32 lower-case hex digits, or empty when the digest functions are unavailable.
std::wstring Md5Hex(const void* bytes, int length);
// Md5Hex of the whole file; empty when it cannot be read whole or is empty.
std::wstring FileMd5Hex(const std::wstring& path);
