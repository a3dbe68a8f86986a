#include "windows/SettingWindowLauncher.h"

#include "windows/SettingWindow.h"

CSettingWindowLauncher::CSettingWindowLauncher(CGeneralSettings* settings) : m_pSettings(settings) {}

void CSettingWindowLauncher::ShowModal(HWND parent) {
  CSettingWindow window;
  window.Create(parent, L"Kestrel客服工作台-设置", m_pSettings);
  window.CenterWindow();
  window.ShowModal();
  // A quit during the run leaves the window behind its object.
  if (::IsWindow(window.GetHWND())) ::DestroyWindow(window.GetHWND());
}
