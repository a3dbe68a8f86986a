// Shared DuiLib types: strings, notifications, events, delegates and the
// callback interfaces.
#pragma once

#include <tchar.h>
#include <windows.h>

#include "Utils.h"

namespace DuiLib {

class CControlUI;

enum UILIB_RESOURCETYPE {
  UILIB_FILE = 1,  // skin text or file
  UILIB_ZIP,
  UILIB_RESOURCE,  // skin resource of the module set with CPaintManagerUI::SetInstance
  UILIB_ZIPRESOURCE,
};

// Either a text or a resource id (MAKEINTRESOURCE form).
class STRINGorID {
 public:
  STRINGorID(LPCTSTR lpString) : m_lpstr(lpString) {}
  STRINGorID(UINT nID) : m_lpstr(MAKEINTRESOURCEW(nID)) {}
  LPCTSTR m_lpstr;
};

// Notification kinds.
#define DUI_MSGTYPE_CLICK _T("click")
#define DUI_MSGTYPE_SELECTCHANGED _T("selectchanged")
#define DUI_MSGTYPE_WINDOWINIT _T("windowinit")

struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender;
  DWORD dwTimestamp;
  POINT ptMouse;
  WPARAM wParam;
  LPARAM lParam;
};

// Control events.
enum {
  UIEVENT__FIRST = 1,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_SETFOCUS,
  UIEVENT_KILLFOCUS,
  UIEVENT_TIMER,
  UIEVENT__LAST,
};

struct TEventUI {
  int Type;
  CControlUI* pSender;
  DWORD dwTimestamp;
  POINT ptMouse;
  TCHAR chKey;
  WORD wKeyState;
  WPARAM wParam;
  LPARAM lParam;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees the window's messages before the controls do.
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// Creates the controls of skin tags that DuiLib does not know.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

// Event handlers: a handler that returns false stops the event.
class CDelegateBase {
 public:
  virtual ~CDelegateBase() = default;
  virtual CDelegateBase* Copy() const = 0;
  virtual bool Invoke(void* param) = 0;
  bool operator()(void* param) { return Invoke(param); }
};

template <class O, class T>
class CDelegate : public CDelegateBase {
 public:
  typedef bool (T::*Fn)(void*);
  CDelegate(O* pObj, Fn pFn) : m_pObj(pObj), m_pFn(pFn) {}
  CDelegateBase* Copy() const override { return new CDelegate(*this); }
  bool Invoke(void* param) override { return (m_pObj->*m_pFn)(param); }

 private:
  O* m_pObj;
  Fn m_pFn;
};

template <class O, class T>
CDelegate<O, T> MakeDelegate(O* pObject, bool (T::*pFn)(void*)) {
  return CDelegate<O, T>(pObject, pFn);
}

// Keeps copies of the handlers it is given.
class CEventSource {
 public:
  CEventSource() = default;
  ~CEventSource() {
    for (int i = 0; i < m_aDelegates.GetSize(); ++i) delete static_cast<CDelegateBase*>(m_aDelegates[i]);
  }
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;

  void operator+=(const CDelegateBase& d) { m_aDelegates.Add(d.Copy()); }
  explicit operator bool() const { return !m_aDelegates.IsEmpty(); }
  // False as soon as one handler returns false.
  bool operator()(void* param) {
    for (int i = 0; i < m_aDelegates.GetSize(); ++i) {
      if (!(*static_cast<CDelegateBase*>(m_aDelegates[i]))(param)) return false;
    }
    return true;
  }

 private:
  CStdPtrArray m_aDelegates;  // CDelegateBase*, owned
};

namespace internal {
struct Access;  // the test driver's view of private state
}

}  // namespace DuiLib
