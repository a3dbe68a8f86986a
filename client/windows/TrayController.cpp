/*
 * Keeps one icon in a NOTIFYICONDATAW that each Shell_NotifyIconW call reuses: Init fills it and
 * adds the icon, and OnMessage then handles the icon's registered callback, the popup menu's
 * WM_COMMAND and the flash timer. Flashing swaps m_iconPhase between two icons, and a click or
 * menu choice ends it through StopFlash.
 */
#include "windows/TrayController.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "PointerWatch.h"
#include "base/DispatcherIds.h"

namespace {

const wchar_t kTrayTip[] = L"Kestrel客服系统";

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Counts UTF-16 units, not elements. With units 127, 126 plain characters followed by a surrogate
// pair reach used 126. The pair's width 2 would make 128, so the cut ends at 126.
std::wstring CutToUtf16Units(const std::wstring& text, size_t units) {
  size_t used = 0;
  size_t end = 0;
  while (end < text.size()) {
    size_t width = 1;  // UTF-16 units of the character at end
    size_t length = 1;  // wide characters it takes here
    // Where wchar_t is 32 bits, a character above 0xFFFF needs two UTF-16 units but is a single
    // element.
    if (static_cast<unsigned long>(text[end]) > 0xFFFF) {
      width = 2;
    } else if (IsHighSurrogate(text[end]) && end + 1 < text.size() && IsLowSurrogate(text[end + 1])) {
      width = 2;
      length = 2;
    }
    if (used + width > units) break;
    used += width;
    end += length;
  }
  return text.substr(0, end);
}

CTrayController::CTrayController(CMessageDispatcher* dispatcher, ITrayHandler* handler)
    : m_pDispatcher(dispatcher), m_pHandler(handler) {}

CTrayController::~CTrayController() {
  if (m_pDispatcher) m_pDispatcher->RemoveReceiver(this);
  Shell_NotifyIconW(NIM_DELETE, &m_iconData);
}

int CTrayController::Init(HINSTANCE instance) {
  m_callbackMessage = RegisterWindowMessageW(TRAY_CALLBACK_MESSAGE_NAME);
  if (!m_pDispatcher || !m_pDispatcher->RegisterMessage(m_callbackMessage, this)) return 0;
  m_hAlternateIcon = LoadIconW(instance, MAKEINTRESOURCEW(kTrayAlternateIconId));
  m_hNormalIcon = LoadIconW(instance, MAKEINTRESOURCEW(kTrayIconId));
  m_iconData.cbSize = sizeof(NOTIFYICONDATAW);  // the full-size form
  m_iconData.hWnd = m_pDispatcher->GetHWND();
  m_iconData.uID = kTrayIconId;
  m_iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  m_iconData.uCallbackMessage = m_callbackMessage;
  m_iconData.dwInfoFlags = NIIF_USER;
  m_iconData.hIcon = m_hNormalIcon;
  // The zeroed field keeps its 128th unit as the terminator, since at most 127 units are copied.
  wcsncpy(m_iconData.szTip, kTrayTip, kTrayTipUnits);
  Shell_NotifyIconW(NIM_ADD, &m_iconData);
  return 1;
}

void CTrayController::OnMessage(UINT id, WPARAM wParam, LPARAM lParam) {
  if (m_callbackMessage != 0 && id == m_callbackMessage) {
    OnIconEvent(lParam);
  } else if (id == WM_COMMAND) {
    // WM_COMMAND ids other than this menu's are ignored.
    if (!m_pHandler || (wParam != kTrayMenuExit && wParam != kTrayMenuOpen)) return;
    if (m_flashing) StopFlash();
    if (wParam == kTrayMenuExit) {
      m_pHandler->OnTrayExit();
    } else {
      m_pHandler->OnTrayOpen();
    }
  } else if (id == TIMER_TRAY_FLASH) {
    m_iconPhase = m_iconPhase == 1 ? 0 : 1;
    m_iconData.hIcon = m_iconPhase == 1 ? m_hNormalIcon : m_hAlternateIcon;
    Shell_NotifyIconW(NIM_MODIFY, &m_iconData);
  }
}

// Without a handler a click does nothing at all.
void CTrayController::OnIconEvent(LPARAM event) {
  if (!m_pHandler) return;
  if (event == WM_LBUTTONDOWN || event == NIN_BALLOONUSERCLICK) {
    m_pHandler->OnTrayOpen();
    if (m_flashing) StopFlash();
  } else if (event == WM_RBUTTONDOWN) {
    ShowMenu();
  }
}

// A new menu at every press, freed as soon as it closes.
void CTrayController::ShowMenu() {
  const HMENU menu = CreatePopupMenu();
  InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, kTrayMenuExit, L"退出");
  // Inserted at position 0 after the exit item, so it sits above it.
  InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, kTrayMenuOpen, L"打开");
  // WM_COMMAND is registered when the first menu is shown, so the choice that TrackPopupMenu sends
  // to the dispatcher's window reaches OnMessage.
  if (!m_menuCommandRegistered) {
    if (!m_pDispatcher->RegisterMessage(WM_COMMAND, this)) {
      DestroyMenu(menu);
      return;  // the next press tries again
    }
    m_menuCommandRegistered = 1;
  }
  POINT cursor = {};
  GetCursorPos(&cursor);
  // The pointer-watch event cancels the menu through the host window.
  PWAPI_Hook();
  TrackPopupMenu(menu, TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, m_pDispatcher->GetHWND(), nullptr);
  PWAPI_UnHook();
  DestroyMenu(menu);
}

void CTrayController::StopFlash() {
  if (m_pDispatcher) m_pDispatcher->StopTimer(TIMER_TRAY_FLASH);
  // Phase 0 means the alternate icon shows; the normal one is put back.
  if (m_iconPhase == 0) {
    m_iconData.hIcon = m_hNormalIcon;
    Shell_NotifyIconW(NIM_MODIFY, &m_iconData);
    m_iconPhase = 1;
  }
  m_flashing = 0;
}

void CTrayController::SetTip(const std::wstring& tip) {
  const std::wstring cut = CutToUtf16Units(tip, kTrayTipUnits);
  // copy writes no terminator, so the field is cleared first; otherwise a longer earlier tip would
  // leave its tail.
  std::fill(std::begin(m_iconData.szTip), std::end(m_iconData.szTip), L'\0');
  cut.copy(m_iconData.szTip, cut.size());
  Shell_NotifyIconW(NIM_MODIFY, &m_iconData);
}
