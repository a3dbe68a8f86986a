// Owner of every browser window of the browser process and the program's
// close. So far it holds no browser windows: closing everything closes the
// main frame at once.
#pragma once

#include <windows.h>

#include "app/MessageDispatcher.h"
#include "include/cef_base.h"

class IClientHandlerOperationInterface;

class CBrowserManager : public IMessageReceiver {
 public:
  // Starts TIMER_MENTION_SWEEP on the dispatcher with this object as receiver.
  explicit CBrowserManager(CMessageDispatcher* dispatcher);
  ~CBrowserManager() override = default;
  CBrowserManager(const CBrowserManager&) = delete;
  CBrowserManager& operator=(const CBrowserManager&) = delete;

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

  // Shows the WeChat carrier (true) or the workbench alone (false).
  virtual void ShowWechatWindows(bool show);
  virtual void ReloadAll();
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
  int m_closingAll = 0;
  int m_allStatesAnswered = 1;
};
