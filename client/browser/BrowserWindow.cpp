/*
 * Implements the browser host window, a top-level window class whose procedure finds its
 * CBrowserWindow through the window's user data, checked against a process-wide set of live
 * windows. Normal windows make the host first and then ask CEF for a child browser in it, with its
 * own request context on the window's cookie folder. Popups go the other way: InitAsPopup lets CEF
 * build the browser under the dispatcher's window, and OnBrowserCreated then makes the host and
 * reparents the browser into it. A close runs from WM_CLOSE to a forced browser close, then to the
 * CEF closed callback, which destroys the host, and ends at WM_NCDESTROY, which reports the close
 * to the manager. A close asked for before the browser exists is remembered and done when the
 * browser arrives.
 */
#include "base/Logging.h"

#include "browser/BrowserWindow.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>
#include <set>

#include "base/DataFolders.h"
#include "app/HostWindow.h"
#include "app/MainContext.h"
#include "base/common/PathUtil.h"
#include "base/common/TimeText.h"
#include "base/common/Utf8.h"
#include "include/base/cef_bind.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace {

// Icon resource used for both the large and the small class icon.
constexpr UINT kIconId = 135;
// Six zero-padded local time fields, from the year down to the second, giving a fourteen-character
// folder name.
const wchar_t kCookieFolderPattern[] = L"%04d%02d%02d%02d%02d%02d";

// Windows alive now: a host window's user data counts only when it names one.
std::set<CBrowserWindow*>& LiveWindows() {
  // Filled by the constructor and emptied by the destructor, so a host's user data is only read
  // when it names a window that still exists.
  static std::set<CBrowserWindow*> windows;
  return windows;
}

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

RECT ClientRect(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  return rect;
}

HWND BrowserWindowOf(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  return host ? host->GetWindowHandle() : nullptr;
}

std::string Scheme(const std::string& url) {
  const size_t colon = url.find(':');
  std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

}  // namespace

bool RegisterBrowserHostClass() {
  WNDCLASSEXW existing;
  // Already registered by an earlier window, so there is nothing to do and the result is true.
  if (GetClassInfoExW(g_hModuleInstance, kBrowserHostClassName, &existing)) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = BrowserHostWndProc;
  wc.hInstance = g_hModuleInstance;
  wc.hIcon = LoadIconW(g_hModuleInstance, MAKEINTRESOURCEW(kIconId));
  wc.hIconSm = LoadIconW(g_hModuleInstance, MAKEINTRESOURCEW(kIconId));
  wc.lpszClassName = kBrowserHostClassName;
  return RegisterClassExW(&wc) != 0;
}

CBrowserWindow* CBrowserWindow::FromHostWindow(HWND hwnd) {
  auto* window = reinterpret_cast<CBrowserWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The set lookup comes first, so a pointer to a destroyed window is never dereferenced; the
  // handle check rejects user data that names another window.
  return window && LiveWindows().count(window) && window->m_hWnd == hwnd ? window : nullptr;
}

LRESULT CALLBACK BrowserHostWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CBrowserWindow* window = CBrowserWindow::FromHostWindow(hWnd);
  // Messages before CreateHostAndBrowser sets the user data, such as WM_CREATE, and after
  // OnHostDestroyed clears it, get default processing.
  if (!window) return DefWindowProcW(hWnd, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      window->OnHostSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_CLOSE:
      // Not consumed when there is no handler or the browser is already closing; DefWindowProc
      // then destroys the host at once.
      if (window->OnHostClose()) return 0;
      break;
    case WM_ERASEBKGND:
      // No erase until a browser covers the client area; after that, default processing.
      if (!window->m_browser) return 0;
      break;
    case WM_NCDESTROY:
      window->OnHostDestroyed();
      return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

CBrowserWindow::CBrowserWindow(Delegate* application, ManagerDelegate* manager)
    : m_pDelegate(application), m_pManagerDelegate(manager) {
  // Registered from construction, so a host window made later can be resolved by FromHostWindow.
  LiveWindows().insert(this);
}

CBrowserWindow::~CBrowserWindow() {
  LiveWindows().erase(this);
  // CEF may still call the handler (callbacks in flight, a popup's close at
  // shutdown): they reach no one.
  if (m_handler) m_handler->DetachDelegate();
  m_downloader.Clear();
  m_cookiePath.clear();
  m_handler = nullptr;
  m_browser = nullptr;
}

int CBrowserWindow::Create(HWND parent, CefRect rect, CefBrowserSettings settings, std::string startUrl) {
  // CefRect is a position plus a size, while m_rect keeps edges: x 10 and width 300 give left 10
  // and right 310.
  m_rect = RECT{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
  m_handler = CreateClientHandler(startUrl);
  return CreateHostAndBrowser(parent, settings);
}

int CBrowserWindow::CreateHostAndBrowser(HWND parent, const CefBrowserSettings& settings) {
  // Result ignored: with the default CreateHostWindow, an unregistered class makes window creation
  // fail, and 0 is returned below.
  RegisterBrowserHostClass();
  // An empty rect lets Windows place and size the host, with all four values set to CW_USEDEFAULT.
  const bool empty = IsEmpty(m_rect);
  m_hWnd = CreateHostWindow(parent, kBrowserHostClassName, empty ? CW_USEDEFAULT : m_rect.left,
                            empty ? CW_USEDEFAULT : m_rect.top, empty ? CW_USEDEFAULT : m_rect.right - m_rect.left,
                            empty ? CW_USEDEFAULT : m_rect.bottom - m_rect.top, g_hModuleInstance);
  if (!m_hWnd) return 0;
  // Only from here on does BrowserHostWndProc route messages to this object.
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // A popup's browser already exists, since this runs from OnBrowserCreated, so it is moved in
  // rather than a second browser being made.
  if (m_popup) {
    AdoptPopupBrowser();
    return 1;
  }
  return CreateBrowser(m_hWnd, ClientRect(m_hWnd), settings);
}

int CBrowserWindow::CreateBrowser(HWND parent, RECT rect, const CefBrowserSettings& settings) {
  CefWindowInfo info;
  info.SetAsChild(parent, rect);
  info.style = kBrowserWindowStyle;
  // Derived windows fix m_cookiePath here; each browser gets its own request context whose cache
  // path is that folder, so windows with different folders keep separate cookies.
  InitCookiePath();
  CefRequestContextSettings contextSettings;
  CefString(&contextSettings.cache_path) = m_cookiePath;
  CefRefPtr<CefRequestContext> context = CefRequestContext::CreateContext(contextSettings, nullptr);
  const std::string url = m_handler ? m_handler->GetStartUrl() : std::string();
  // Asynchronous: the browser arrives later in OnBrowserCreated, so 1 means only that the request
  // was made.
  CefBrowserHost::CreateBrowser(info, m_handler.get(), url, settings, context);
  return 1;
}

void CBrowserWindow::AdoptPopupBrowser() {
  HWND browserWindow = BrowserWindowOf(m_browser);
  if (!browserWindow) return;
  SetParent(browserWindow, m_hWnd);
  const RECT rect = ClientRect(m_hWnd);
  MoveWindow(browserWindow, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void CBrowserWindow::InitAsPopup(const CefPopupFeatures& features,
                                 CefWindowInfo& windowInfo,
                                 CefRefPtr<CefClient>& client,
                                 CefBrowserSettings&) {
  // Only the features the page set override m_rect: x 50, y 60, width 400 and height 300 give
  // 50,60 to 450,360, while a missing width leaves right at 0, so the rect is empty and the host
  // uses CW_USEDEFAULT.
  if (features.xSet) m_rect.left = features.x;
  if (features.ySet) m_rect.top = features.y;
  if (features.widthSet) m_rect.right = m_rect.left + features.width;
  if (features.heightSet) m_rect.bottom = m_rect.top + features.height;
  m_popup = true;
  // The popup gets this window's own handler, handed back to CEF as its client, so the popup's
  // events come here.
  m_handler = CreateClientHandler(CefString());
  client = m_handler.get();
  CMessageDispatcher* dispatcher = CMainContext::GetInstance()->m_pDispatcher;
  // The browser is parked under the dispatcher's window with a zero rect until OnBrowserCreated
  // makes the host and reparents it.
  windowInfo.SetAsChild(dispatcher ? dispatcher->GetHWND() : nullptr, RECT{0, 0, 0, 0});
  windowInfo.style = kBrowserWindowStyle;
}

bool CBrowserWindow::RequestClose() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    // Posted rather than sent, so the close runs later through OnHostClose.
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return true;
  }
  // A popup between InitAsPopup and OnBrowserCreated has a handler but neither a browser nor a
  // host.
  if (m_popup && m_handler && !m_browser) {
    m_closeOnCreated = true;
    return true;
  }
  return false;
}

void CBrowserWindow::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  m_browser = browser;
  m_downloader.SetBrowser(browser);
  if (m_popup) {
    // The popup's host is made only now, at m_rect, and the browser is reparented into it.
    CreateHostAndBrowser(nullptr, CefBrowserSettings());
  } else if (HWND browserWindow = BrowserWindowOf(browser)) {
    if (!IsWindowVisible(browserWindow)) ShowWindow(browserWindow, SW_SHOW);
    const RECT rect = ClientRect(m_hWnd);
    SetWindowPos(browserWindow, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER);
  }
  // A close asked for while the browser was on its way; without a host
  // window the browser's close would reach the window it was made in.
  if (m_closeOnCreated && m_hWnd && IsWindow(m_hWnd)) {
    m_closeOnCreated = false;
    // A forced close, which skips the page's unload handlers.
    browser->GetHost()->CloseBrowser(true);
  }
}

// From now on a further WM_CLOSE is passed on to default processing.
void CBrowserWindow::OnBrowserClosing(CefRefPtr<CefBrowser>) { m_closing = 1; }

void CBrowserWindow::OnBrowserClosed(CefRefPtr<CefBrowser>) {
  // Destroying the host sends WM_NCDESTROY, which reports the close to the manager through
  // OnHostDestroyed.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void CBrowserWindow::OnBeforeDownload(CefRefPtr<CefBrowser>,
                                      CefRefPtr<CefDownloadItem> download_item,
                                      const CefString& suggested_name,
                                      CefRefPtr<CefBeforeDownloadCallback> callback) {
  const CefString address = download_item->GetURL();
  // Downloads that the downloader asked for, matched by address and id, are saved to its target
  // path without a dialog.
  if (m_downloader.TakePending(address, download_item->GetId()))
    callback->Continue(CBrowserFileDownloader::MakeTargetPath(address, suggested_name), false);
  else
    callback->Continue(CefString(), true);  // the page's own download: the user chooses
}

void CBrowserWindow::OnDownloadComplete(CefRefPtr<CefBrowser>,
                                        CefRefPtr<CefDownloadItem> download_item,
                                        CefRefPtr<CefDownloadItemCallback>) {
  m_downloader.Complete(download_item->GetURL(), download_item->GetId(), download_item->GetFullPath());
}

void CBrowserWindow::OnSetTitle(std::string title) {
  HWND browserWindow = BrowserWindowOf(m_browser);
  // The browser's parent is the host window, whose caption shows the page title; nothing happens
  // before the browser exists.
  if (browserWindow) SetWindowTextW(GetParent(browserWindow), Utf8ToWide(title).c_str());
}

void CBrowserWindow::OnGotFocus(CefRefPtr<CefBrowser>) {}

void CBrowserWindow::OnOpenUrl(const CefString& url) {
  const std::string scheme = Scheme(url.ToString());
  // Only http and https go to the shell's default handler; any other scheme, or none, is dropped.
  if (scheme != "http" && scheme != "https") return;
  ShellExecuteW(nullptr, L"open", url.ToWString().c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
}

HWND CBrowserWindow::CreateHostWindow(HWND, LPCWSTR className, int x, int y, int width, int height,
                                      HINSTANCE instance) {
  // parent is ignored, so every host is a visible, top-level, overlapped window.
  return CreateWindowExW(0, className, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                         instance, nullptr);
}

CefString CBrowserWindow::MakeCookiePath(bool shared) {
  const std::wstring data = GetAppDataDir();
  // With no data folder the result is an empty path, and no folder is made.
  if (data.empty()) return CefString();
  const std::wstring base = JoinPath(data, L"cookie");
  CreateDirectoryRecursive(base);
  // The shared folder's path is returned without being created here.
  if (shared) return JoinPath(base, L"gen-cookies");
  const std::wstring name = FormatLocalTime(kCookieFolderPattern);
  std::wstring path = JoinPath(base, name);
  if (CreateDirectoryW(path.c_str(), nullptr)) return path;
  DWORD error = GetLastError();
  // Another window took this second: numbered names until one is ours.
  static std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
  // Only a name collision retries, with "-" and a random number appended; any other error ends the
  // loop.
  while (error == ERROR_ALREADY_EXISTS) {
    path = JoinPath(base, name + L"-" + std::to_wstring(generator()));
    if (CreateDirectoryW(path.c_str(), nullptr)) return path;
    error = GetLastError();
  }
  // The last path tried is returned even though its folder was not made.
  LOG(ERROR) << "create cookie folder " << WideToUtf8(path) << " failed: " << error;
  return path;
}

// The base window keeps whatever SetCookiePath gave it.
void CBrowserWindow::InitCookiePath() {}

void CBrowserWindow::Resize(int, int) {}

CefRefPtr<client::ClientHandler> CBrowserWindow::CreateClientHandler(const CefString& startUrl) {
  // Each window gets its own handler, holding this window as its delegate and the start URL that
  // CreateBrowser reads back.
  return new client::ClientHandler(this, startUrl.ToString());
}

void CBrowserWindow::MoveTo(RECT rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  MoveWindow(m_hWnd, rect.left, rect.top, width, height, TRUE);
  if (HWND browserWindow = BrowserWindowOf(m_browser)) MoveWindow(browserWindow, rect.left, rect.top, width, height, TRUE);
}

void CBrowserWindow::Reload() {
  if (!CefCurrentlyOn(TID_UI)) {
    // base::Unretained keeps no reference, so the window must still exist when the posted task
    // runs on the UI thread.
    CefPostTask(TID_UI, base::Bind(&CBrowserWindow::Reload, base::Unretained(this)));
    return;
  }
  if (m_browser) m_browser->Reload();
}

void CBrowserWindow::PasteIntoPage() {
  if (m_browser) m_browser->GetMainFrame()->Paste();
}

void CBrowserWindow::OnHostSize(int width, int height) {
  // The browser always fills the host's client area from its top-left corner.
  if (HWND browserWindow = BrowserWindowOf(m_browser)) SetWindowPos(browserWindow, nullptr, 0, 0, width, height, SWP_NOZORDER);
}

bool CBrowserWindow::OnHostClose() {
  // With no handler, no browser was ever asked for; with a close already under way, the WM_CLOSE
  // goes to default processing, which destroys the host.
  if (!m_handler || m_closing) return false;
  if (m_browser)
    m_browser->GetHost()->CloseBrowser(true);
  else
    m_closeOnCreated = true;  // the browser closes when it arrives
  return true;
}

void CBrowserWindow::OnHostDestroyed() {
  // Cleared first, so later messages to this handle fall to default processing.
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  m_pDelegate = nullptr;
  if (ManagerDelegate* manager = m_pManagerDelegate) {
    // Cleared before the call, so the close is reported only once.
    m_pManagerDelegate = nullptr;
    manager->OnBrowserWindowClosed(this);
  }
  m_hWnd = nullptr;
}
