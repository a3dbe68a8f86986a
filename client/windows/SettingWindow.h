// The general settings window "KSSettingWindowClass", drawn from skin 192:
// nine options, each change written at once, no OK or Cancel.
#pragma once

#include "windows/SkinWindow.h"

class CGeneralSettings;

constexpr int kSettingWindowSkinId = 192;

class CSettingWindow : public CSkinWindow {
 public:
  CSettingWindow() = default;

  // Creates the window owned by parent, default position and the skin's size,
  // and sets every option from the current settings without notifying.
  HWND Create(HWND parent, LPCTSTR title, CGeneralSettings* settings);

  LPCTSTR GetWindowClassName() const override;
  DuiLib::CDuiString GetSkinFile() override;
  // A selection change writes its setting; a failed write is logged and shown.
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void LoadOptions();
  void SelectOption(const wchar_t* name, bool selected);
  DuiLib::COptionUI* FindOption(const wchar_t* name);

  CGeneralSettings* m_pSettings = nullptr;  // not owned
};
