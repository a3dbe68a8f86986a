#include "app/IniFile.h"

#include <vector>

namespace {
constexpr DWORD kMaxValue = 5120;
}

CIniFile::CIniFile(const std::wstring& path, const std::wstring& section) : m_path(path), m_section(section) {}

std::wstring CIniFile::GetString(const std::wstring& key, bool* found) const {
  std::vector<wchar_t> buffer(kMaxValue + 1, L'\0');
  const DWORD length = GetPrivateProfileStringW(m_section.c_str(), key.c_str(), L"", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), m_path.c_str());
  if (found) *found = length > 0;
  return std::wstring(buffer.data(), length);
}

BOOL CIniFile::WriteInt(const std::wstring& key, int value) {
  return WritePrivateProfileStringW(m_section.c_str(), key.c_str(), std::to_wstring(value).c_str(), m_path.c_str());
}

BOOL CIniFile::WriteString(const std::wstring& key, const std::wstring& value) {
  return WritePrivateProfileStringW(m_section.c_str(), key.c_str(), value.c_str(), m_path.c_str());
}
