// One section of a profile (ini) file; every call goes to the profile functions.
#pragma once

#include <windows.h>

#include <string>

class CIniFile {
 public:
  CIniFile(const std::wstring& path, const std::wstring& section);

  // The value (at most 5120 characters), or empty; *found tells whether it is not empty.
  std::wstring GetString(const std::wstring& key, bool* found = nullptr) const;
  // The same without a limit: the whole value, however long.
  std::wstring GetWholeString(const std::wstring& key, bool* found = nullptr) const;
  BOOL WriteInt(const std::wstring& key, int value);
  BOOL WriteString(const std::wstring& key, const std::wstring& value);

 private:
  // The value read into a buffer of `size` characters (the terminator included).
  std::wstring Read(const std::wstring& key, DWORD size, DWORD* length) const;

  std::wstring m_path;
  std::wstring m_section;
};
