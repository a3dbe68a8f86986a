// Opens the general settings window. Declared as far as the application uses
// it so far; the window comes with the launcher.
#pragma once

#include <windows.h>

class CSettingWindowLauncher {
 public:
  virtual ~CSettingWindowLauncher() = default;
  // Runs the window modally, owned by parent (none for null).
  virtual void ShowModal(HWND parent) = 0;
};
