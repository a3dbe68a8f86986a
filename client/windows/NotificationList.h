// The new-message popups: the list decides, from the general settings, whether
// a notification flashes the tray and the taskbar button, opens a popup and
// brings the main frame forward; each popup closes by itself when the mouse
// stays away and reports a click once. User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "include/cef_values.h"
#include "windows/SkinWindow.h"

class CGeneralSettings;
class CMainContext;
class CNotificationList;

// What a click on a notification asks of the application.
class INotificationHandler {
 public:
  virtual ~INotificationHandler() = default;
  virtual void OnNotificationClick(CefRefPtr<CefValue> data) = 0;
};

constexpr int kNotificationSkinId = 191;
constexpr UINT TIMER_NOTIFICATION_AUTOCLOSE = 1999;
constexpr UINT TIMER_NOTIFICATION_AUTOCLOSE_PERIOD_MS = 500;
// Ticks outside the popup after which it closes (the 11th closes it).
constexpr int kNotificationIdleTicks = 10;
constexpr int kNotificationLineHeight = 18;

// Outside text shown in a markup control: every "{", "}", "<" and ">" as its escape.
std::wstring EscapeMarkup(const std::wstring& text);

// One popup; it deletes itself once its window is destroyed.
class CNotificationWindow : public CSkinWindow {
 public:
  // Neither is owned; both may be null.
  CNotificationWindow(CNotificationList* list, INotificationHandler* handler);
  ~CNotificationWindow() override;

  LPCTSTR GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  // Starts TIMER_NOTIFICATION_AUTOCLOSE.
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFile() override;
  void OnFinalMessage(HWND hWnd) override;

  // Creates, fills and places the window (not yet shown). False when the
  // window could not be made; the object is gone then.
  bool Popup(const CefString& title, const CefString& content, const CefString& avatar, CefRefPtr<CefValue> data);
  // Breaks the text into the lines that the fixed-size control shows, with
  // "..." when it is cut, each piece shown literally.
  void FitContent(DuiLib::CControlUI* control, const std::wstring& text, int lineHeight);
  // Forgets the list, the handler and the datum: nothing is reported any more.
  void Detach();

  // Popup objects alive now.
  static int LiveCount();

 private:
  void OnAutoCloseTick();
  void OnButtonUp(LPARAM lParam);

  INotificationHandler* m_pHandler;
  CefRefPtr<CefValue> m_data;
  CNotificationList* m_pList;
  int m_ticks = 0;
  bool m_clicked = false;
};

class CNotificationList {
 public:
  // Neither is owned; without settings the list does nothing.
  CNotificationList(CGeneralSettings* settings, CMainContext* context);
  // Closes the open popups (CloseAll).
  virtual ~CNotificationList();
  CNotificationList(const CNotificationList&) = delete;
  CNotificationList& operator=(const CNotificationList&) = delete;

  virtual void Show(const CefString& title, const CefString& content, const CefString& avatar,
                    CefRefPtr<CefValue> data, INotificationHandler* handler);
  // Detaches every open popup and destroys its window at once, so that no
  // popup outlives the list or reports to its handler; empties the list.
  void CloseAll();
  // A popup that closes leaves the list.
  void Remove(CNotificationWindow* popup);
  const std::vector<CNotificationWindow*>& GetOpen() const { return m_open; }

  // Set while a notification waits to be seen.
  bool IsPending() const { return m_pending != 0; }
  void ClearPending() { m_pending = 0; }

 protected:
  int m_pending = 0;

 private:
  std::vector<CNotificationWindow*> m_open;  // not owned: each deletes itself
  CGeneralSettings* m_pSettings;
  CMainContext* m_pContext;
};
