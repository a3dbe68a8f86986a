// Owner of every browser window of the browser process and the program's
// close. So far it holds no browser windows: closing everything closes the
// main frame at once.
#pragma once

#include <windows.h>

#include "app/MessageDispatcher.h"
#include "include/cef_base.h"

class IClientHandlerOperationInterface;

// Class of the WeChat carrier window.
constexpr const wchar_t* kWechatCarrierClassName = L"KSWechatBrowser{5BE2E011-08A2-4F32-B950-70D7210AA61C}";
// Style of the carrier: a child window with the low bit 0x8 set.
constexpr DWORD kWechatCarrierStyle = 0x40000008;
// Top edge of the carrier inside the browser host child window.
constexpr int CARRIER_TOP_OFFSET = 44;

// Registers the carrier class once per process; false when it fails.
bool RegisterCarrierClass();
// Default processing only.
LRESULT CALLBACK CarrierWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class CBrowserManager : public IMessageReceiver {
 public:
  // Starts TIMER_MENTION_SWEEP on the dispatcher with this object as receiver.
  explicit CBrowserManager(CMessageDispatcher* dispatcher);
  // Stops its timers.
  ~CBrowserManager() override;
  CBrowserManager(const CBrowserManager&) = delete;
  CBrowserManager& operator=(const CBrowserManager&) = delete;

  // Inside the browser host child window: the carrier, then the workbench
  // window (which joins with its class); 0 without a carrier.
  int CreateWorkbench();

  // Reports every WeChat account offline and closes every browser window;
  // once nothing is left and every report is answered the main frame gets
  // WM_CLOSE. Nothing happens while a close runs.
  virtual void CloseAll();
  // No popup, no WeChat window and no workbench.
  virtual bool IsAllClosed() const;
  // Lays the browser windows out in the host window's client area.
  virtual void Resize(int width, int height);
  // Gives the keyboard focus to the browser that last had it.
  virtual void FocusCurrentBrowser();
  virtual bool IsWechatCarrierVisible() const;
  // The hidden carrier of the WeChat windows inside parent, made once; 1 when
  // it exists, 0 when its class or window could not be made.
  int CreateCarrierWindow(HWND parent);
  HWND GetWechatCarrier() const { return m_hWndWechatCarrier; }

  // Shows the WeChat carrier (true) or the workbench alone (false).
  virtual void ShowWechatWindows(bool show);
  virtual void ReloadAll();
  // Makes the account's WeChat window the active one; an unknown account is logged.
  virtual void SwitchWechat(const CefString& uin, const CefString& nick);
  // Opens the contact's chat in its account's WeChat window.
  virtual void JumpToContact(const CefString& uin, const CefString& nick, const CefString& remark);

  // The workbench window's page events; null without a workbench.
  virtual IClientHandlerOperationInterface* GetWorkbench() const;
  // The WeChat list for the workbench as JSON text.
  virtual CefString BuildWechatListJson();
  // Sends the list to the workbench; nothing without one.
  virtual void NotifyWechatList(const CefString& json);

  // TIMER_MENTION_SWEEP: mentions of the active WeChat window expire.
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;

 private:
  // Closes the main frame once everything is gone and answered.
  void CheckClosed();

  CMessageDispatcher* m_pDispatcher;  // not owned
  HWND m_hWndWechatCarrier = nullptr;
  int m_closingAll = 0;
  int m_allStatesAnswered = 1;
};
