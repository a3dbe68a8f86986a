// Opens the general settings window modally; owned by the application context.
#pragma once

#include <windows.h>

class CGeneralSettings;

class CSettingWindowLauncher {
 public:
  // The settings are not owned.
  explicit CSettingWindowLauncher(CGeneralSettings* settings);

  // Runs the window modally over parent (none for null); returns when it closes.
  void ShowModal(HWND parent);

 private:
  CGeneralSettings* m_pSettings;
};
