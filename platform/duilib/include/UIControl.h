// CControlUI: the base of every control. A control keeps its attributes,
// rectangle, visibility and enabled state; nothing is drawn.
#pragma once

#include "UIDefine.h"

namespace DuiLib {

class CPaintManagerUI;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CDuiString GetName() const { return m_sName; }
  virtual void SetName(LPCTSTR pstrName) { m_sName = pstrName; }
  virtual LPCTSTR GetClass() const { return _T("ControlUI"); }
  // The control as the named interface ("Control", "Label", "IContainer", ...), else null.
  virtual LPVOID GetInterface(LPCTSTR pstrName);

  virtual CPaintManagerUI* GetManager() const { return m_pManager; }
  // With bInit the control is initialised: its name becomes findable.
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual CControlUI* GetParent() const { return m_pParent; }

  virtual CDuiString GetText() const { return m_sText; }
  virtual void SetText(LPCTSTR pstrText) { m_sText = pstrText; }
  CDuiString GetToolTip() const { return m_sToolTip; }
  void SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText; }
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD dwBackColor) { m_dwBackColor = dwBackColor; }
  LPCTSTR GetBkImage() const { return m_sBkImage.GetData(); }
  void SetBkImage(LPCTSTR pStrImage) { m_sBkImage = pStrImage; }

  virtual const RECT& GetPos() const { return m_rcItem; }
  // A floating control also keeps the rectangle as its place in the parent.
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
  int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
  RECT GetPadding() const { return m_rcPadding; }
  void SetPadding(RECT rcPadding);
  SIZE GetFixedXY() const { return m_cXY; }
  void SetFixedXY(SIZE szXY);
  int GetFixedWidth() const { return m_cxyFixed.cx; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return m_cxyFixed.cy; }
  void SetFixedHeight(int cy);
  bool IsFloat() const { return m_bFloat; }
  void SetFloat(bool bFloat = true);

  // Visible itself and through its parents.
  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual void SetVisible(bool bVisible = true);
  // Visibility that the parent hands down.
  virtual void SetInternVisible(bool bVisible = true);
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool bEnable = true) { m_bEnabled = bEnable; }

  // What a click does; false when the control is hidden or disabled.
  virtual bool Activate();

  // Runs OnEvent's handlers, then DoEvent unless one of them declined.
  void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // Tells the manager to lay the window's controls out again.
  void NeedUpdate();
  void NeedParentUpdate();

  virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  // Called once when the control is initialised with its manager.
  virtual void DoInit() {}

  CEventSource OnInit;
  CEventSource OnEvent;

 protected:
  friend struct internal::Access;

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName;
  CDuiString m_sText;
  CDuiString m_sToolTip;
  CDuiString m_sBkImage;
  DWORD m_dwBackColor = 0;
  RECT m_rcItem = {};
  RECT m_rcPadding = {};
  SIZE m_cXY = {};
  SIZE m_cxyFixed = {};
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bFloat = false;
  bool m_bInited = false;
  CStdStringPtrMap m_attributes;  // the skin's texts by name, owned; the last one kept
};

// Attribute values: "l,t,r,b", "x,y", "#AARRGGBB" and "true"/"false".
RECT ParseRect(LPCTSTR value);
SIZE ParseSize(LPCTSTR value);
DWORD ParseColor(LPCTSTR value);
bool ParseBool(LPCTSTR value);

}  // namespace DuiLib
