/*
 * Reads the integer settings of "zel.ini" afresh on each call, and writes them through
 * CGeneralSettings::Set, which routes a name to its ini section or to the autostart registry value
 * and tells its handler when the sound setting changes.
 */
#include "base/GeneralSettings.h"

#include <windows.h>

#include "base/AutoRun.h"
#include "base/DataFolders.h"
#include "base/IniFile.h"

namespace {

int ReadSetting(const wchar_t* section, const wchar_t* key, int without_data_folder) {
  const std::wstring ini = GetIniPath();
  if (ini.empty()) return without_data_folder;
  wchar_t buffer[50] = {};
  // Zero characters copied means the key is missing or empty, read as 1; otherwise _wtoi, so text
  // that is not a number reads as 0.
  if (GetPrivateProfileStringW(section, key, L"", buffer, 50, ini.c_str()) == 0) return 1;
  return _wtoi(buffer);
}

}  // namespace

int GetCloseExit() { return ReadSetting(L"ZEL", L"CloseExit", 0); }
int GetPopupDefault() { return ReadSetting(L"ZEL", L"PopupDefault", 0); }
int GetNotifyFlashIcon() { return ReadSetting(L"Notice", L"NotifyFlashIcon", 1); }
int GetNotifySound() { return ReadSetting(L"Notice", L"NotifySound", 1); }
int GetNotifyBalloon() { return ReadSetting(L"Notice", L"NotifyBalloon", 1); }
int GetNotifyShow() { return ReadSetting(L"Notice", L"NotifyShow", 1); }

CGeneralSettings::CGeneralSettings(IGeneralSettingsHandler* handler) : m_handler(handler) {}

int CGeneralSettings::Set(const std::wstring& name, int value) {
  const std::wstring ini = GetIniPath();
  if (ini.empty()) return 0;
  if (_wcsicmp(name.c_str(), L"CloseExit") == 0 || _wcsicmp(name.c_str(), L"PopupDefault") == 0) {
    return CIniFile(ini, L"ZEL").WriteInt(name, value);
  }
  // Any non-zero value turns autostart on; nothing is written to the ini.
  if (_wcsicmp(name.c_str(), L"BootRunner") == 0) return SetAutoRun(value != 0);
  // Value 0 means mute; the handler hears of it before the write, and hears even when the write
  // fails.
  if (_wcsicmp(name.c_str(), L"NotifySound") == 0 && m_handler) m_handler->OnMuteChanged(value == 0);
  return CIniFile(ini, L"Notice").WriteInt(name, value);
}
