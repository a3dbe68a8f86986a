// The about window "KSAboutWindowClass", drawn from skin 185: the version
// and, when an installed update waits, the button that restarts into it.
#pragma once

#include <string>

#include "windows/SkinWindow.h"

class IUpdateReceiver;

constexpr int kAboutWindowSkinId = 185;

class CAboutWindow : public CSkinWindow {
 public:
  // The receiver is not owned and may be null.
  CAboutWindow(IUpdateReceiver* receiver, const std::wstring& version, bool hasUpdate);

  LPCTSTR GetWindowClassName() const override;
  // The version label, and "update" or "not-update" as hasUpdate says.
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFile() override;
  // "start-update-button" tells the receiver; the window stays open.
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  IUpdateReceiver* m_pReceiver;
  std::wstring m_version;
  int m_hasUpdate;
};
