// One native host window holding one CEF browser. Plain instances serve
// the program's own popups and the popups and DevTools browsers that CEF
// creates; the workbench and web-WeChat windows derive from it. UI thread
// only, except Reload.
#pragma once

#include <windows.h>

#include <string>

#include "browser/BrowserFileDownloader.h"
#include "browser/HandlerDelegate.h"
#include "browser/client_handler.h"
#include "include/cef_browser.h"
#include "include/cef_values.h"

// Class of every browser host window.
constexpr const wchar_t* kBrowserHostClassName = L"KSWechatBrowser{9A64B86E-728E-469D-B5D2-576797765A18}";
// Style of the browser's own window inside its host.
constexpr DWORD kBrowserWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;

// Registers the host window class once per process; false when it fails.
bool RegisterBrowserHostClass();
LRESULT CALLBACK BrowserHostWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class CBrowserWindow : public HandlerDelegate {
 public:
  // How the windows and the account logic reach the application.
  class Delegate {
   public:
    virtual void OnChangeDialog(int dialogId) = 0;
    virtual void OnWechatLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) = 0;
    virtual void OnRobotReply(int dialogId, const CefString& reply) = 0;
    virtual void OnUpdateReplyList(const CefString& json) = 0;
    virtual void RequestBaseInfo() = 0;
    virtual void NotifyMute(bool mute) = 0;
    virtual void NotifyBalloonTipClick(int groupId) = 0;
    virtual void NotifyIncomingCallTipClick(int action) = 0;
    virtual void NotifySwitchToServer() = 0;
    virtual void SetTrayTip(const std::string& text) = 0;
    virtual void SetLoginInfo(CefRefPtr<CefBrowser> browser, int uid, int unitId, const CefString& ticket) = 0;
    virtual void FlashMainWindow() = 0;
    virtual void StartTrayFlash() = 0;
    virtual void ShowNotification(const CefString& title, const CefString& content, const CefString& avatar,
                                  CefRefPtr<CefValue> data) = 0;
    virtual void ShowIncomingCall(const CefString& text) = 0;
    virtual void CloseIncomingCalls() = 0;
    virtual void SetReplyMode(int mode) = 0;
    virtual void EnableNavigation(bool isLoading, bool canGoBack, bool canGoForward) = 0;

   protected:
    ~Delegate() = default;
  };

  // How the windows reach the browser manager.
  class ManagerDelegate {
   public:
    // The window's host window is gone.
    virtual void OnBrowserWindowClosed(CBrowserWindow* window) = 0;
    virtual void OnBrowserWindowFocused(CBrowserWindow* window) = 0;
    virtual void InsertTextToActiveWechat(int dialogId, const CefString& text, bool isRobot) = 0;
    virtual void ShowWechatWindows(bool show) = 0;
    virtual void CloseAllWechatWindows() = 0;
    virtual void ReloadAll() = 0;
    virtual void OnWorkbenchLoaded(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) = 0;
    virtual void ShowBigPicture(const CefString& url, const CefString& cookiePath) = 0;
    virtual void LogoutAllWechats(int mode) = 0;
    virtual void AddWechat() = 0;
    virtual void SwitchWechat(const CefString& uin, const CefString& nick) = 0;
    virtual void CloseWechat(const CefString& uin, const CefString& nick) = 0;
    virtual void SetWechatMargins(int left, int right) = 0;
    virtual void JumpChatPosition(const CefString& msgId) = 0;
    virtual void SetChannelId(const CefString& uin, int channelId) = 0;
    virtual void JumpToContact(const CefString& uin, const CefString& nick, const CefString& remark) = 0;
    // window: the WeChat window that reported the logout; it closes.
    virtual void OnWechatLoggedOut(CBrowserWindow* window, const CefString& uin, const CefString& nick) = 0;
    virtual void NotifyLoginOut(const CefString& uin) = 0;
    virtual void NotifyWechatList(const CefString& json) = 0;

   protected:
    ~ManagerDelegate() = default;
  };

  // Neither delegate is owned.
  CBrowserWindow(Delegate* application, ManagerDelegate* manager);
  // Frees the downloader's tasks without telling their delegates. The host
  // window is expected to be gone.
  ~CBrowserWindow() override;
  CBrowserWindow(const CBrowserWindow&) = delete;
  CBrowserWindow& operator=(const CBrowserWindow&) = delete;

  // HandlerDelegate
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadComplete(CefRefPtr<CefBrowser> browser,
                          CefRefPtr<CefDownloadItem> download_item,
                          CefRefPtr<CefDownloadItemCallback> callback) override;
  void OnSetTitle(std::string title) override;
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override;
  void OnOpenUrl(const CefString& url) override;

  // A visible top-level window at the position and size; parent is not used.
  virtual HWND CreateHostWindow(HWND parent, LPCWSTR className, int x, int y, int width, int height,
                                HINSTANCE instance);
  // The shared folder "gen-cookies", or a new folder named by the local time
  // (made here), both below the data folder's "cookie".
  virtual CefString MakeCookiePath(bool shared);
  // Fixes the cookie folder before a browser is made; here it keeps what
  // the creator set.
  virtual void InitCookiePath();
  virtual void Resize(int width, int height);
  virtual CefRefPtr<client::ClientHandler> CreateClientHandler(const CefString& startUrl);

  // The host window and the browser in it; 0 when the host window could not
  // be made.
  int Create(HWND parent, CefRect rect, CefBrowserSettings settings, std::string startUrl);
  // Prepares this window for a popup that CEF is about to make.
  void InitAsPopup(const CefPopupFeatures& features,
                   CefWindowInfo& windowInfo,
                   CefRefPtr<CefClient>& client,
                   CefBrowserSettings& settings);
  // Closes the window: true when a WM_CLOSE was posted to the host window or
  // the close is remembered for a popup still waiting for its browser;
  // false when the window has nothing to close (the manager then takes it
  // as closed).
  bool RequestClose();
  void MoveTo(RECT rect);
  // Any thread: posted to the UI thread from others.
  void Reload();
  void PasteIntoPage();

  CefString GetCookiePath() const { return m_cookiePath; }
  void SetCookiePath(const CefString& path) { m_cookiePath = path; }
  HWND GetHostWindow() const { return m_hWnd; }
  CefRefPtr<CefBrowser> GetBrowser() const { return m_browser; }
  CBrowserFileDownloader* GetDownloader() { return &m_downloader; }
  bool IsPopup() const { return m_popup; }
  bool IsClosing() const { return m_closing != 0; }

 protected:
  friend LRESULT CALLBACK BrowserHostWndProc(HWND, UINT, WPARAM, LPARAM);

  // The window named by a host window's user data, when it is a window that
  // is alive now and that host window is its own; else null.
  static CBrowserWindow* FromHostWindow(HWND hwnd);

  void OnHostSize(int width, int height);
  // True when the WM_CLOSE is consumed.
  bool OnHostClose();
  void OnHostDestroyed();

  HWND m_hWnd = nullptr;
  CefRefPtr<CefBrowser> m_browser;
  CefRefPtr<client::ClientHandler> m_handler;
  int m_closing = 0;
  Delegate* m_pDelegate;                // cleared when the host window is destroyed
  ManagerDelegate* m_pManagerDelegate;  // cleared once the close is reported
  CefString m_cookiePath;
  bool m_popup = false;
  RECT m_rect = {};
  CBrowserFileDownloader m_downloader;
  // A close asked for before the browser existed; done when it arrives.
  bool m_closeOnCreated = false;

 private:
  int CreateHostAndBrowser(HWND parent, const CefBrowserSettings& settings);
  int CreateBrowser(HWND parent, RECT rect, const CefBrowserSettings& settings);
  void AdoptPopupBrowser();
};
