// The program's top-level window "KSMainFrameClass", drawn from skin 128:
// title bar buttons and the body that hosts the browser host child window.
#pragma once

#include <string>

#include "windows/DuiLib.h"
#include "windows/SkinWindow.h"

class CMainFrameController;

// Messages and timers of the main frame.
constexpr UINT MSG_UPDATE_DONE = 2999;  // from the installer plug-in
constexpr UINT TIMER_TIP_HIDE = 1;
constexpr UINT TIMER_TIP_HIDE_PERIOD_MS = 5000;
constexpr int kMainFrameSkinId = 128;
constexpr int kDefaultFrameWidth = 1200;
constexpr int kDefaultFrameHeight = 700;

// "sb-width" and "sb-height" of zel.ini; 1200 and 700 when missing or
// without an ini file. -1 is saved while maximised.
void LoadWindowSize(int& width, int& height);
// 1 only when "pin" reads 1.
int LoadPinSetting();

class CMainFrame : public CSkinWindow {
 public:
  explicit CMainFrame(CMainFrameController* controller);

  LPCTSTR GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  // Restores, shows or raises the frame.
  void BringToFront();
  // A non-empty text replaces the tip's text; with show the tip hides itself
  // 5 seconds later.
  void ShowTip(const std::wstring& text, bool show);
  void SaveWindowSize(int width, int height);

  DuiLib::CControlUI* FindControl(LPCTSTR name) { return m_PaintManager.FindControl(name); }

 private:
  CMainFrameController* m_pController;  // not owned
};
