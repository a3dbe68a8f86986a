// A control (skin tag "Wnd") that hosts a native child window on its rectangle.
#pragma once

#include "windows/DuiLib.h"

class CWndUI : public DuiLib::CControlUI {
 public:
  CWndUI();

  // False when the handle is not a window (nothing kept); else keeps it and
  // places it on the control's rectangle.
  bool Attach(HWND hWnd);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetInternVisible(bool bVisible = true) override;

 private:
  // Puts the attached window back on the control's rectangle.
  bool OnEventHandler(void* param);
  void PlaceWindow();

  HWND m_hWnd = nullptr;
};
