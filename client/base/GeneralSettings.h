// The general settings of "zel.ini" and the setter the settings window uses.
#pragma once

#include <string>

// Section "ZEL": 1 when the key is missing or empty, 0 without a data folder.
int GetCloseExit();
int GetPopupDefault();
// Section "Notice": 1 when the key is missing or empty or there is no data folder.
int GetNotifyFlashIcon();
int GetNotifySound();
int GetNotifyBalloon();
int GetNotifyShow();

class IGeneralSettingsHandler {
 public:
  virtual ~IGeneralSettingsHandler() = default;
  virtual void OnMuteChanged(bool mute) = 0;
};

class CGeneralSettings {
 public:
  explicit CGeneralSettings(IGeneralSettingsHandler* handler);

  // "CloseExit" and "PopupDefault" go to section "ZEL", "BootRunner" to the
  // autostart value, every other name to "Notice" (names compared without
  // regard to case). Non-zero on success.
  int Set(const std::wstring& name, int value);

 private:
  IGeneralSettingsHandler* m_handler;  // not owned
};
