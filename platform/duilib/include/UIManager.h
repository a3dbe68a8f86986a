// CPaintManagerUI: the controls of one window. It holds the root control,
// finds controls by name, sends notifications to the window's notifiers,
// keeps option groups, fonts and the window's skin attributes, and lays the
// controls out whenever the window's size or a control's layout changes.
#pragma once

#include "UIControl.h"

namespace DuiLib {

struct TFontInfo {
  CDuiString sFontName;
  int iSize;
  bool bBold;
  bool bUnderline;
  bool bItalic;
};

class CPaintManagerUI {
 public:
  CPaintManagerUI() = default;
  // Deletes the root control and with it every control of the window.
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // The module whose resources hold the skins.
  static void SetInstance(HINSTANCE hInst);
  static HINSTANCE GetInstance();
  static HINSTANCE GetResourceDll() { return GetInstance(); }

  void Init(HWND hWnd);
  HWND GetPaintWindow() const { return m_hWndPaint; }

  // Takes the root of the window's controls (owned from now on), initialises
  // them and lays them out on the client area.
  bool AttachDialog(CControlUI* pControl);
  // Initialises a control added below pParent: its name becomes findable.
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  // Forgets a control that is going away (its name, group and focus).
  void ReapObjects(CControlUI* pControl);
  CControlUI* GetRoot() const { return m_pRoot; }

  // By name, without regard to case; the first control with a name keeps it.
  CControlUI* FindControl(LPCTSTR pstrName) const;
  // The visible control under the point (client coordinates): the last
  // child placed there, else its container; null outside the root.
  CControlUI* FindControl(POINT pt) const;

  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);

  bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  // The group's options (CControlUI*), else null.
  CStdPtrArray* GetOptionGroup(LPCTSTR pStrGroupName);
  void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);

  void AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  const TFontInfo* GetFontInfo(int id) const;

  SIZE GetInitSize() const { return m_szInitWindowSize; }
  // Before the skin is attached this also sizes the window.
  void SetInitSize(int cx, int cy);
  RECT GetCaptionRect() const { return m_rcCaption; }
  void SetCaptionRect(RECT rcCaption) { m_rcCaption = rcCaption; }
  RECT GetSizeBox() const { return m_rcSizeBox; }
  void SetSizeBox(RECT rcSizeBox) { m_rcSizeBox = rcSizeBox; }
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return m_szMaxWindow; }
  void SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
  // Skin attributes of the window ("size", "caption", "sizebox", "mininfo", "maxinfo").
  void SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);

  // Lays the controls out on the window's client area again.
  void NeedUpdate();

  // The manager's part of the window's message handling: message filters,
  // layout on WM_SIZE, the skin's size limits on WM_GETMINMAXINFO, and the
  // left button: WM_LBUTTONDOWN goes to the enabled control under the point
  // as UIEVENT_BUTTONDOWN, the next WM_LBUTTONUP to that same control as
  // UIEVENT_BUTTONUP (the button is captured in between). True when
  // the message is handled (lRes holds the result).
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

 private:
  friend struct internal::Access;

  HWND m_hWndPaint = nullptr;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pEventClick = nullptr;  // pressed and not yet released
  bool m_bLayingOut = false;
  CStdStringPtrMap m_mNameHash;  // CControlUI* by folded name
  CStdPtrArray m_aNotifiers;  // INotifyUI*
  CStdPtrArray m_aMessageFilters;  // IMessageFilterUI*
  CStdStringPtrMap m_mOptionGroups;  // CStdPtrArray* of CControlUI*, owned
  CStdStringPtrMap m_mFonts;  // TFontInfo* by id as decimal text, owned
  SIZE m_szInitWindowSize = {};
  RECT m_rcCaption = {};
  RECT m_rcSizeBox = {};
  SIZE m_szMinWindow = {};
  SIZE m_szMaxWindow = {};
};

}  // namespace DuiLib
