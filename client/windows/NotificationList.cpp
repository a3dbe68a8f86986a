/*
 * Shows a new-message notice according to the general settings: the list flashes the tray and main
 * window, opens a popup at the bottom right, brings the frame forward and keeps the pending flag
 * the main frame reads on restore and focus. Each popup runs a 500 ms timer that closes it once
 * the cursor stays away, reports at most one click, and on closing leaves the list and deletes
 * itself. CloseAll detaches popups first so none reports or touches the list afterwards.
 */
#include "windows/NotificationList.h"

#include <algorithm>

#include "base/GeneralSettings.h"
#include "app/MainContext.h"
#include "windows/MainFrame.h"
#include "windows/PopupPlacement.h"

namespace {

// Counts popup objects constructed and not yet destroyed, for LiveCount.
int g_live_popups = 0;

}  // namespace

std::wstring EscapeMarkup(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'{':
        escaped += L"<{>";
        break;
      case L'}':
        escaped += L"<}>";
        break;
      case L'<':
        escaped += L"{<}";
        break;
      case L'>':
        escaped += L"{>}";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

CNotificationWindow::CNotificationWindow(CNotificationList* list, INotificationHandler* handler)
    : m_pHandler(handler), m_pList(list) {
  ++g_live_popups;
}

CNotificationWindow::~CNotificationWindow() { --g_live_popups; }

int CNotificationWindow::LiveCount() { return g_live_popups; }

LPCTSTR CNotificationWindow::GetWindowClassName() const { return L"KSNotificationWindowClass"; }

DuiLib::CDuiString CNotificationWindow::GetSkinFile() { return SkinId(kNotificationSkinId); }

void CNotificationWindow::InitWindow() {
  ::SetTimer(m_hWnd, TIMER_NOTIFICATION_AUTOCLOSE, TIMER_NOTIFICATION_AUTOCLOSE_PERIOD_MS, nullptr);
}

void CNotificationWindow::OnFinalMessage(HWND hWnd) {
  if (m_pList) m_pList->Remove(this);
  WindowImplBase::OnFinalMessage(hWnd);
  // Deletion comes last, after the list has forgotten the popup and the base has finished with the
  // window.
  delete this;
}

LRESULT CNotificationWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER && wParam == TIMER_NOTIFICATION_AUTOCLOSE) {
    OnAutoCloseTick();
  } else if (uMsg == WM_LBUTTONUP) {
    OnButtonUp(lParam);
  } else if (uMsg == WM_CLOSE) {
    // Closing drops the datum and leaves the list before the window is destroyed, so a later
    // CloseAll never reaches this popup.
    m_data = nullptr;
    if (m_pList) m_pList->Remove(this);
    m_pList = nullptr;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CNotificationWindow::OnAutoCloseTick() {
  POINT cursor = {};
  RECT window = {};
  // A cursor over the popup resets the count; at 500 ms a tick, eleven ticks away make about 5.5
  // seconds.
  if (::GetCursorPos(&cursor) && ::GetWindowRect(m_hWnd, &window) && ::PtInRect(&window, cursor)) {
    m_ticks = 0;
    return;
  }
  if (++m_ticks > kNotificationIdleTicks) {
    ::KillTimer(m_hWnd, TIMER_NOTIFICATION_AUTOCLOSE);
    Close(1);
  }
}

// A click outside the close button reports the datum once and closes the
// popup; the close button is left to DuiLib, which closes without a report.
void CNotificationWindow::OnButtonUp(LPARAM lParam) {
  const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  DuiLib::CControlUI* close = m_PaintManager.FindControl(L"closebtn");
  if (close && ::PtInRect(&close->GetPos(), point)) return;
  // The flag keeps a second button-up, arriving before the window is gone, from reporting again;
  // the datum is cleared before the handler runs.
  if (m_clicked) return;
  m_clicked = true;
  CefRefPtr<CefValue> data = m_data;
  m_data = nullptr;
  if (m_pHandler) m_pHandler->OnNotificationClick(data);
  Close(1);
}

void CNotificationWindow::Detach() {
  m_pList = nullptr;
  m_pHandler = nullptr;
  m_data = nullptr;
}

bool CNotificationWindow::Popup(const CefString& title, const CefString& content, const CefString& avatar,
                                CefRefPtr<CefValue> data) {
  m_data = data;
  // A window that cannot be built takes its object with it.
  if (!Create(nullptr, kPopupTitle, 0, kPopupExStyle)) return false;
  if (DuiLib::CControlUI* label = m_PaintManager.FindControl(L"title")) label->SetText(title.ToWString().c_str());
  FitContent(m_PaintManager.FindControl(L"content"), content.ToWString(), kNotificationLineHeight);
  DuiLib::CControlUI* picture = m_PaintManager.FindControl(L"avatar-img");
  if (picture && !avatar.empty()) picture->SetBkImage(avatar.ToWString().c_str());
  PlaceAtBottomRight(m_hWnd);
  return true;
}

// Pieces are measured as the user sees them and escaped afterwards, so that
// outside text neither carries markup nor loses half of an escape.
void CNotificationWindow::FitContent(DuiLib::CControlUI* control, const std::wstring& text, int lineHeight) {
  if (!control) return;
  const int width = control->GetFixedWidth();
  const int height = control->GetFixedHeight();
  const HDC dc = ::GetDC(m_hWnd);
  auto measure = [dc](const std::wstring& s, size_t n) {
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(n), &size);
    return static_cast<int>(size.cx);
  };
  const int ellipsis = measure(L"...", 3);
  const std::wstring separator = L"{n}{y " + std::to_wstring(lineHeight) + L"}";
  std::wstring result;
  std::wstring rest = text;
  if (height >= lineHeight) {
    // With a fixed height of 54 and line height 18, room takes 54, 36 and 18: three lines, and
    // only the last, where room minus 36 is below 0, reserves space for the ellipsis.
    for (int room = height; room >= lineHeight; room -= lineHeight) {
      const bool last = room - 2 * lineHeight < 0;
      const int available = last ? width - ellipsis : width;
      size_t low = 0;
      size_t high = rest.size();
      while (low < high) {
        // Finds the longest prefix that fits; rounding middle up lets low advance, so the loop
        // ends: with low 0 and high 5, middle is 3.
        const size_t middle = low + (high - low + 1) / 2;
        if (measure(rest, middle) <= available) {
          low = middle;
        } else {
          high = middle - 1;
        }
      }
      result += EscapeMarkup(rest.substr(0, low));
      // The last line ends in "..." only when text remains; every other line ends in the
      // line-break markup carrying the line height.
      result += last && low < rest.size() ? std::wstring(L"...") : separator;
      rest.erase(0, low);
    }
  }
  ::ReleaseDC(m_hWnd, dc);
  control->SetText(result.c_str());
}

CNotificationList::CNotificationList(CGeneralSettings* settings, CMainContext* context)
    : m_pSettings(settings), m_pContext(context) {}

CNotificationList::~CNotificationList() { CloseAll(); }

void CNotificationList::Show(const CefString& title, const CefString& content, const CefString& avatar,
                             CefRefPtr<CefValue> data, INotificationHandler* handler) {
  if (!m_pSettings || !m_pContext) return;
  CMainFrameController* controller = m_pContext->m_pMainFrameController;
  CMainFrame* frame = controller ? controller->GetMainFrame() : nullptr;
  const bool foreground = frame && frame->GetHWND() && ::GetForegroundWindow() == frame->GetHWND();
  const bool flash = GetNotifyFlashIcon() != 0;
  if (flash) {
    if (!foreground) m_pContext->StartTrayFlash();
    m_pContext->FlashMainWindow();
  }
  // With the frame in front the main window may still flash, but the tray does not and no popup
  // opens.
  if (foreground) return;
  if (GetNotifyBalloon()) {
    auto* popup = new CNotificationWindow(this, handler);
    // Only a popup whose window was made joins the open list.
    if (popup->Popup(title, content, avatar, data)) {
      ::ShowWindow(popup->GetHWND(), SW_SHOWNOACTIVATE);
      m_open.push_back(popup);
    }
  }
  if (GetNotifyShow()) {
    // The pending flag is set only when flashing is on; it holds focus away from the browser until
    // the frame is restored.
    if (flash) m_pending = 1;
    if (frame) frame->BringToFront();
  }
}

void CNotificationList::CloseAll() {
  std::vector<CNotificationWindow*> open;
  // Swapping first empties the list before any window is destroyed, and Detach clears each popup's
  // list pointer, so OnFinalMessage does not call Remove during the loop.
  open.swap(m_open);
  for (CNotificationWindow* popup : open) {
    popup->Detach();
    ::DestroyWindow(popup->GetHWND());
  }
}

void CNotificationList::Remove(CNotificationWindow* popup) {
  // Removes every copy of the pointer; an unknown popup changes nothing.
  m_open.erase(std::remove(m_open.begin(), m_open.end(), popup), m_open.end());
}
