/*
 * Runs the general settings window: Create loads each option's state from the settings without
 * notifying, and each later selection change is looked up in kOptions and written through the
 * settings' Set, with a failure logged and shown in a message box.
 */
#include "base/Logging.h"

#include "windows/SettingWindow.h"

#include "base/AutoRun.h"
#include "base/GeneralSettings.h"
#include "base/common/Utf8.h"

namespace {

// Each option, the setting it writes and the value written while it is
// selected (the other value when it is not).
struct OptionSetting {
  const wchar_t* option;
  const wchar_t* setting;
  int selected_value;
};

// Two pairs share a setting with opposite values: selecting close-wnd-tray writes CloseExit 0,
// selecting close-wnd-exit writes 1.
const OptionSetting kOptions[] = {
    {L"close-wnd-exit", L"CloseExit", 1},
    {L"close-wnd-tray", L"CloseExit", 0},
    {L"auto-start-option", L"BootRunner", 1},
    {L"notification-flash-option", L"NotifyFlashIcon", 1},
    {L"notification-sound-option", L"NotifySound", 1},
    {L"notification-Balloon-option", L"NotifyBalloon", 1},
    {L"notification-show-option", L"NotifyShow", 1},
    {L"default-browser", L"PopupDefault", 1},
    {L"kestrel-browser", L"PopupDefault", 0},
};

const wchar_t kFailedText[] = L"设置未生效！";
const wchar_t kFailedCaption[] = L"Kestrel客服系统";

}  // namespace

HWND CSettingWindow::Create(HWND parent, LPCTSTR title, CGeneralSettings* settings) {
  const HWND hwnd = CWindowWnd::Create(parent, title, 0, 0);
  // The settings are stored only after the window is made, so notifications sent during creation
  // find no settings and write nothing.
  m_pSettings = settings;
  if (m_pSettings && hwnd) LoadOptions();
  return hwnd;
}

LPCTSTR CSettingWindow::GetWindowClassName() const { return L"KSSettingWindowClass"; }

DuiLib::CDuiString CSettingWindow::GetSkinFile() { return SkinId(kSettingWindowSkinId); }

DuiLib::COptionUI* CSettingWindow::FindOption(const wchar_t* name) {
  DuiLib::CControlUI* control = m_PaintManager.FindControl(name);
  return control ? static_cast<DuiLib::COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

void CSettingWindow::SelectOption(const wchar_t* name, bool selected) {
  // The false second argument selects without a notification, so loading never writes back.
  if (DuiLib::COptionUI* option = FindOption(name)) option->Selected(selected, false);
}

void CSettingWindow::LoadOptions() {
  if (FindOption(L"close-wnd-exit") && FindOption(L"close-wnd-tray")) {
    // When either option of a pair is missing, neither is selected.
    SelectOption(GetCloseExit() == 1 ? L"close-wnd-exit" : L"close-wnd-tray", true);
  }
  SelectOption(L"auto-start-option", IsAutoRunEnabled());
  SelectOption(L"notification-flash-option", GetNotifyFlashIcon() == 1);
  SelectOption(L"notification-sound-option", GetNotifySound() == 1);
  SelectOption(L"notification-Balloon-option", GetNotifyBalloon() == 1);
  SelectOption(L"notification-show-option", GetNotifyShow() == 1);
  if (FindOption(L"default-browser") && FindOption(L"kestrel-browser")) {
    SelectOption(GetPopupDefault() == 1 ? L"default-browser" : L"kestrel-browser", true);
  }
}

void CSettingWindow::Notify(DuiLib::TNotifyUI& msg) {
  if (Is(msg.sType, DUI_MSGTYPE_SELECTCHANGED) && m_pSettings && msg.pSender) {
    const DuiLib::CDuiString name = msg.pSender->GetName();
    for (const OptionSetting& entry : kOptions) {
      if (!Is(name, entry.option)) continue;
      auto* option = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"));
      if (!option) break;
      // An unselected option writes the other value: clearing notification-sound-option writes
      // NotifySound 0.
      const int value = option->IsSelected() ? entry.selected_value : 1 - entry.selected_value;
      if (!m_pSettings->Set(entry.setting, value)) {
        // The error is read right after the failed write, before logging can change it.
        const DWORD error = GetLastError();
        LOG(ERROR) << "Setting failed: " << WideToUtf8(name) << " - error: " << error;
        MessageBoxW(nullptr, kFailedText, kFailedCaption, MB_OK);
      }
      // Only the first entry with the sender's name is handled.
      break;
    }
  }
  WindowImplBase::Notify(msg);
}
