// The incoming-call popups: the caller's number and name with an answer
// button, at the bottom right of the screen until someone reacts. Each click
// is reported once. User-interface thread only.
#pragma once

#include <vector>

#include "include/cef_base.h"
#include "windows/SkinWindow.h"

class CGeneralSettings;
class CIncomingCallList;
class CMainContext;

// What a click on an incoming-call popup asks of the application.
enum IncomingCallAction { kIncomingCallBody = 0, kIncomingCallAnswer = 1, kIncomingCallReject = 2 };

class IIncomingCallHandler {
 public:
  virtual ~IIncomingCallHandler() = default;
  virtual void OnIncomingCallClick(int action) = 0;
};

constexpr int kIncomingCallSkinId = 216;

// One popup; it deletes itself once its window is destroyed.
class CIncomingCallWindow : public CSkinWindow {
 public:
  // Neither is owned; both may be null.
  CIncomingCallWindow(CIncomingCallList* list, IIncomingCallHandler* handler);
  ~CIncomingCallWindow() override;

  LPCTSTR GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  DuiLib::CDuiString GetSkinFile() override;
  // "answer-btn" and "reject-btn" report and close; "closebtn" only closes.
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

  // Creates, fills and places the window (not yet shown). False when the
  // window could not be made; the object is gone then.
  bool Popup(const CefString& text);
  // Forgets the list and the handler: nothing is reported any more.
  void Detach();

  static int LiveCount();

 private:
  // Reports the action unless a click was reported already, then closes.
  void Report(int action);

  IIncomingCallHandler* m_pHandler;
  CIncomingCallList* m_pList;
  bool m_reported = false;
};

class CIncomingCallList {
 public:
  // Neither is owned; without settings the list does nothing.
  CIncomingCallList(CGeneralSettings* settings, CMainContext* context);
  // Closes the open popups (CloseAll).
  virtual ~CIncomingCallList();
  CIncomingCallList(const CIncomingCallList&) = delete;
  CIncomingCallList& operator=(const CIncomingCallList&) = delete;

  void Show(const CefString& text, IIncomingCallHandler* handler);
  // Detaches every open popup and destroys its window at once; empties the list.
  void CloseAll();
  // Asks every open popup to close (WM_CLOSE with 1); each leaves the list then.
  void CloseOpenPopups();
  void Remove(CIncomingCallWindow* popup);
  const std::vector<CIncomingCallWindow*>& GetOpen() const { return m_open; }

 private:
  std::vector<CIncomingCallWindow*> m_open;  // not owned: each deletes itself
  CGeneralSettings* m_pSettings;
  CMainContext* m_pContext;
};
