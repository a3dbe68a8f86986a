// Owner of every browser window of the browser process: the workbench, one
// web-WeChat window per account inside the carrier window, and the popup and
// DevTools windows. Lays them out, keeps the active WeChat window and the
// focused window, builds the account list for the workbench and runs the
// program's close. UI thread only.
#pragma once

#include <windows.h>

#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "base/MessageDispatcher.h"
#include "browser/BrowserWindow.h"
#include "include/cef_base.h"
#include "include/cef_values.h"
#include "services/ZELSetChannelState.h"

class CWechatAccount;
class CWechatBrowserWindow;
class CZELBrowserWindow;
class IClientHandlerOperationInterface;

// Class of the WeChat carrier window.
constexpr const wchar_t* kWechatCarrierClassName = L"KSWechatBrowser{5BE2E011-08A2-4F32-B950-70D7210AA61C}";
// Style of the carrier: a child window with the low bit 0x8 set.
constexpr DWORD kWechatCarrierStyle = 0x40000008;
// Top edge of the carrier inside the browser host child window.
constexpr int CARRIER_TOP_OFFSET = 44;
// Where and how large the popups the program opens itself are.
constexpr int kPopupX = 200;
constexpr int kPopupY = 200;
constexpr int kPopupWidth = 1000;
constexpr int kPopupHeight = 800;
// A closed WeChat window's account is released at the latest this long after
// the close, whatever still waits in it.
constexpr DWORD kClosedAccountDeadlineMs = 60 * 60 * 1000;

// Registers the carrier class once per process; false when it fails.
bool RegisterCarrierClass();
// Default processing only.
LRESULT CALLBACK CarrierWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class CBrowserManager : public CBrowserWindow::ManagerDelegate,
                        public CZELSetChannelState::Delegate,
                        public IMessageReceiver {
 public:
  // Starts TIMER_MENTION_SWEEP on the dispatcher with this object as receiver.
  explicit CBrowserManager(CMessageDispatcher* dispatcher);
  // Stops its timers, records what the WeChat accounts still hold (one
  // ERROR record per uin) and deletes every window it owns.
  ~CBrowserManager() override;
  CBrowserManager(const CBrowserManager&) = delete;
  CBrowserManager& operator=(const CBrowserManager&) = delete;

  // CBrowserWindow::ManagerDelegate
  void OnBrowserWindowClosed(CBrowserWindow* window) override;
  void OnBrowserWindowFocused(CBrowserWindow* window) override;
  void InsertTextToActiveWechat(int dialogId, const CefString& text, bool isRobot) override;
  // Shows the WeChat carrier with the active window (true) or the workbench
  // alone (false).
  void ShowWechatWindows(bool show) override;
  // Closes every WeChat window and popup ("toPassport"); the workbench stays.
  void CloseAllWechatWindows() override;
  void ReloadAll() override;
  void OnWorkbenchLoaded(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  // The picture viewer "pic.html" in a popup sharing the cookie folder.
  void ShowBigPicture(const CefString& url, const CefString& cookiePath) override;
  // Every WeChat window and popup closes without an offline report.
  void LogoutAllWechats(int mode) override;
  void AddWechat() override;
  // Makes the account's WeChat window the active one; an unknown account is logged.
  void SwitchWechat(const CefString& uin, const CefString& nick) override;
  void CloseWechat(const CefString& uin, const CefString& nick) override;
  void SetWechatMargins(int left, int right) override;
  void JumpChatPosition(const CefString& msgId) override;
  void SetChannelId(const CefString& uin, int channelId) override;
  // Opens the contact's chat in its account's WeChat window.
  void JumpToContact(const CefString& uin, const CefString& nick, const CefString& remark) override;
  // Tells the workbench, then closes the reporting window (by uin and nick
  // when there is none).
  void OnWechatLoggedOut(CBrowserWindow* window, const CefString& uin, const CefString& nick) override;
  // Page events of the workbench; nothing without one.
  void NotifyLoginOut(const CefString& uin) override;
  void NotifyWechatList(const CefString& json) override;

  // CZELSetChannelState::Delegate: every offline report is answered.
  void OnAllStatesSent() override;
  // TIMER_MENTION_SWEEP: mentions of every WeChat account expire (only the
  // active one sends its reply list); closed windows' accounts retry their
  // dialog ids and hand on their parked messages, and those that are idle or
  // past kClosedAccountDeadlineMs are released;
  // TIMER_CLOSE_DEADLINE: the close stops waiting for its offline reports.
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;

  // Inside the browser host child window: the carrier, then the workbench
  // window; 0 without a carrier.
  int CreateWorkbench();
  // A new web-WeChat window in the carrier, appended to the WeChat list.
  CWechatBrowserWindow* CreateWechatWindow();
  // The hidden carrier of the WeChat windows inside parent, made once; 1 when
  // it exists, 0 when its class or window could not be made.
  int CreateCarrierWindow(HWND parent);

  // Reports every WeChat account offline and closes every browser window;
  // once nothing is left and every report is answered (or 5 s have passed)
  // the main frame gets WM_CLOSE. A second quit does nothing; a quit during
  // a close of the WeChat windows closes the workbench too.
  virtual void CloseAll();
  // No popup, no WeChat window and no workbench.
  virtual bool IsAllClosed() const;
  // No popup and no WeChat window.
  bool IsWechatsAndPopupsClosed() const;
  // Lays the browser windows out in a host of that client size.
  virtual void Resize(int width, int height);
  // Resize with the browser host child window's client size.
  void Relayout();
  // Gives the keyboard focus to the browser that last had it.
  virtual void FocusCurrentBrowser();
  virtual bool IsWechatCarrierVisible() const;
  HWND GetWechatCarrier() const { return m_hWndWechatCarrier; }

  // The workbench window's page events; null without a workbench.
  virtual IClientHandlerOperationInterface* GetWorkbench() const;
  // The WeChat list for the workbench as JSON text.
  virtual CefString BuildWechatListJson();
  // {"nick", "uin", "unreadCount"} of the window's account.
  CefRefPtr<CefDictionaryValue> MakeWechatEntry(CWechatBrowserWindow* window);

  // A top-level popup at 200, 200, 1000 x 800 whose browser uses the cookie
  // folder given.
  void OpenPopupWindow(const CefString& url, const CefString& cookiePath);
  // A popup window for the browser that CEF is about to make (from the
  // client handler's OnBeforePopup, on the UI thread).
  void CreatePopupFromCef(const CefPopupFeatures& features,
                          CefWindowInfo& windowInfo,
                          CefRefPtr<CefClient>& client,
                          CefBrowserSettings& settings);
  // The first WeChat window of that account, or null.
  CWechatBrowserWindow* FindWechatByUin(const CefString& uin) const;
  // The accounts of closed windows of the window's uin that are still held
  // hand their waiting work over to the window's account, oldest first.
  void HandOverHeldAccounts(CWechatBrowserWindow* window);
  // An account whose open window's page logged in as another uin: held as
  // a closed window's account is, and handed over at once when a window of
  // its uin is open.
  void HoldAccount(std::unique_ptr<CWechatAccount> account);

  CZELBrowserWindow* GetWorkbenchWindow() const { return m_pWorkbench; }
  const std::list<CWechatBrowserWindow*>& GetWechatWindows() const { return m_wechatWindows; }
  CWechatBrowserWindow* GetActiveWechat() const { return m_pActiveWechatBrowser; }
  CBrowserWindow* GetFocusedWindow() const { return m_pFocusedWindow; }
  // Copies of the popup list and the closed list.
  std::vector<CBrowserWindow*> GetPopups() const;
  std::vector<CBrowserWindow*> GetClosedWindows() const;

 protected:
  // The windows the manager makes, with the application context and this
  // manager as their delegates; not yet created.
  virtual CZELBrowserWindow* NewWorkbenchWindow();
  virtual CWechatBrowserWindow* NewWechatWindow();

 private:
  // Closes the main frame once everything is gone and answered, or hides
  // the carrier at the end of a close of the WeChat windows.
  void CheckClosed();
  // Steps shared by the closes: offline reports and WM_CLOSE to every WeChat
  // window and popup. Windows that have nothing to close are added to
  // unclosable.
  void CloseWechatsAndPopups(std::vector<CBrowserWindow*>* unclosable);
  // Takes windows that had nothing to close as closed.
  void TakeAsClosed(const std::vector<CBrowserWindow*>& windows);
  // Makes the window active and clears its unread flag.
  void Activate(CWechatBrowserWindow* window);
  CWechatBrowserWindow* FindWechat(const CefString& uin, const CefString& nick) const;
  // CloseWechat's steps for that window.
  void CloseWechatWindow(CWechatBrowserWindow* window);
  // Ticks the accounts of closed windows and releases those that are idle
  // or past the deadline.
  void SweepHeldAccounts();
  // At the manager's end: one ERROR record per uin whose accounts (of open
  // windows, closed ones or held entries) still hold undelivered messages
  // or media files, with their numbers.
  void RecordDroppedAtExit();

  CZELBrowserWindow* m_pWorkbench = nullptr;
  std::list<CWechatBrowserWindow*> m_wechatWindows;
  CWechatBrowserWindow* m_pActiveWechatBrowser = nullptr;
  std::list<CBrowserWindow*> m_popups;
  std::list<CBrowserWindow*> m_closedWindows;
  // An account whose window is gone, or whose page logged in as another uin.
  struct HeldAccount {
    CWechatBrowserWindow* window = nullptr;  // a closed window that still holds its account
    std::unique_ptr<CWechatAccount> left;    // or the account its page left
    DWORD since = 0;                         // tick of the close or the login
    CWechatAccount* Account() const;
  };
  std::list<HeldAccount> m_heldAccounts;
  int m_closingAll = 0;
  int m_closingWechats = 0;
  int m_allStatesAnswered = 1;
  CBrowserWindow* m_pFocusedWindow = nullptr;
  HWND m_hWndWechatCarrier = nullptr;
  int m_leftMargin = 0;
  int m_rightMargin = 0;
  CZELSetChannelState* m_pChannelState;
  CMessageDispatcher* m_pDispatcher;  // not owned
  bool m_reloadPending = false;
};
