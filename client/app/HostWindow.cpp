#include "app/HostWindow.h"

#include "PointerWatch.h"
#include "app/MainContext.h"
#include "browser/BrowserManager.h"
#include "include/cef_app.h"

HWND g_hHostWindow = nullptr;
HINSTANCE g_hModuleInstance = nullptr;
wchar_t g_szHostWindowTitle[kHostTitleLength] = {};

namespace {

const wchar_t kHostWindowClass[] = L"KSWXWindowClass";
constexpr UINT kIconId = 135;

CBrowserManager* Browsers() { return CMainContext::GetInstance()->m_pBrowserManager; }

}  // namespace

void RegisterHostWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = HostWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  wc.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = kHostWindowClass;
  RegisterClassExW(&wc);
}

int CreateHostChildWindow(HINSTANCE instance, HWND parent) {
  g_hModuleInstance = instance;
  const HWND hwnd = CreateWindowExW(0, kHostWindowClass, g_szHostWindowTitle, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                    nullptr, instance, nullptr);
  if (!hwnd) return 0;
  g_hHostWindow = hwnd;
  PWAPI_ResetMessageWindow(hwnd, MSG_POINTERWATCH_EVENT);
  return 1;
}

LRESULT CALLBACK HostWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hWnd != g_hHostWindow) return DefWindowProcW(hWnd, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      if (CBrowserManager* browsers = Browsers()) browsers->Resize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_CLOSE: {
      CBrowserManager* browsers = Browsers();
      if (!browsers || browsers->IsAllClosed()) return DefWindowProcW(hWnd, message, wParam, lParam);
      ShowWindow(hWnd, SW_HIDE);
      return 0;
    }
    case WM_NCDESTROY:
      CefQuitMessageLoop();
      return 0;
    case WM_COMMAND:
      return 0;
    case WM_TIMER:
      OnHostWindowTimer(hWnd, wParam);
      return 0;
    case MSG_POINTERWATCH_EVENT:
      SetTimer(hWnd, TIMER_CANCEL_TRAY_MENU, TIMER_CANCEL_TRAY_MENU_PERIOD_MS, nullptr);
      return 0;
    case MSG_OPEN_REQUEST:
      CMainContext::GetInstance()->OnTrayOpen();
      return 0;
    case MSG_CLOSE_REQUEST:
      CMainContext::GetInstance()->OnTrayExit();
      return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

int OnHostWindowTimer(HWND hWnd, UINT_PTR id) {
  if (id == TIMER_CANCEL_TRAY_MENU) {
    KillTimer(hWnd, TIMER_CANCEL_TRAY_MENU);
    // The main dispatcher's window owns the tray's popup menu.
    if (CMessageDispatcher* dispatcher = CMainContext::GetInstance()->m_pDispatcher) {
      SendMessageW(dispatcher->GetHWND(), WM_CANCELMODE, 0, 0);
    }
  }
  return 1;
}
