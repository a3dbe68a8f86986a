/*
 * Reads and writes values of one section of a profile file through the Win32 profile-string
 * functions. GetString reads into one buffer of kMaxValue + 1 characters, while GetWholeString
 * grows its buffer until the value fits.
 */
#include "base/IniFile.h"

#include <limits>
#include <vector>

namespace {
constexpr DWORD kMaxValue = 5120;
}

CIniFile::CIniFile(const std::wstring& path, const std::wstring& section) : m_path(path), m_section(section) {}

std::wstring CIniFile::Read(const std::wstring& key, DWORD size, DWORD* length) const {
  std::vector<wchar_t> buffer(size, L'\0');
  *length = GetPrivateProfileStringW(m_section.c_str(), key.c_str(), L"", buffer.data(), size, m_path.c_str());
  // The returned count excludes the terminator, so a value cut to fit comes back as size - 1
  // characters.
  return std::wstring(buffer.data(), *length);
}

std::wstring CIniFile::GetString(const std::wstring& key, bool* found) const {
  DWORD length = 0;
  std::wstring value = Read(key, kMaxValue + 1, &length);
  // The default is an empty string, so an empty value reads the same as a missing key.
  if (found) *found = length > 0;
  return value;
}

std::wstring CIniFile::GetWholeString(const std::wstring& key, bool* found) const {
  DWORD size = kMaxValue + 1;
  DWORD length = 0;
  std::wstring value = Read(key, size, &length);
  // A value that filled the buffer may have been cut: read again with twice the room.
  while (length >= size - 1 && size <= std::numeric_limits<DWORD>::max() / 2) {
    size *= 2;
    value = Read(key, size, &length);
  }
  if (found) *found = length > 0;
  return value;
}

BOOL CIniFile::WriteInt(const std::wstring& key, int value) { return WriteString(key, std::to_wstring(value)); }

BOOL CIniFile::WriteString(const std::wstring& key, const std::wstring& value) {
  return WritePrivateProfileStringW(m_section.c_str(), key.c_str(), value.c_str(), m_path.c_str());
}
