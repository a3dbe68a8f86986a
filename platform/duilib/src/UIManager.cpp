/*
 * A per-window paint manager that owns the root control tree, a case-folded name table, the
 * notifier and filter lists, option groups and fonts. Init binds it to its window. AttachDialog
 * installs a root, initialises it and lays it out over the client area. MessageHandler gives the
 * filters first chance. Otherwise it lays out again on WM_SIZE, sends a left press and its release
 * to the control under the cursor, and applies the min and max track sizes. Destroyed controls
 * call ReapObjects, so the name table, option groups and click target drop them.
 */
#include "UIManager.h"

#include <string>
#include <vector>

#include "UIContainer.h"
#include "internal.h"

namespace DuiLib {
namespace {

HINSTANCE g_instance = nullptr;

// Null and duplicate items are refused and give false.
bool AddOnce(CStdPtrArray& list, LPVOID item) { return item && list.Find(item) < 0 && list.Add(item); }

// An absent item gives Find -1, so Remove fails and this returns false.
bool RemoveFrom(CStdPtrArray& list, LPVOID item) { return list.Remove(list.Find(item)); }

// Calls fn on the control and every control below it.
template <typename Fn>
void ForEachControl(CControlUI* control, Fn fn) {
  fn(control);
  // Goes through the tree in pre-order, each control before its children.
  if (auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"))) {
    for (int i = 0; i < container->GetCount(); ++i) ForEachControl(container->GetItemAt(i), fn);
  }
}

}  // namespace

CPaintManagerUI::~CPaintManagerUI() {
  // The manager stops being registered before its tree is torn down.
  internal::UnregisterManager(this);
  delete m_pRoot;  // its controls reap themselves from this manager on the way
  m_pRoot = nullptr;
  for (int i = 0; i < m_mOptionGroups.GetSize(); ++i) {
    // Find with optimize false leaves each bucket's order as it is while keys are walked by index.
    delete static_cast<CStdPtrArray*>(m_mOptionGroups.Find(m_mOptionGroups[i], false));
  }
  for (int i = 0; i < m_mFonts.GetSize(); ++i) delete static_cast<TFontInfo*>(m_mFonts.Find(m_mFonts[i], false));
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst) { g_instance = hInst; }

HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }

void CPaintManagerUI::Init(HWND hWnd) {
  m_hWndPaint = hWnd;
  internal::RegisterManager(hWnd, this);
}

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  if (!pControl) return false;
  // Any previous root and its subtree are deleted first.
  delete m_pRoot;
  m_pRoot = pControl;
  InitControls(pControl);
  NeedUpdate();
  return true;
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (!pControl) return false;
  // With no parent given, the control keeps the parent it already has.
  pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
  ForEachControl(pControl, [this](CControlUI* control) {
    const CDuiString name = control->GetName();
    // Insert keeps the first control for a name, so a later control with a name already taken is
    // not found by name.
    if (!name.IsEmpty()) m_mNameHash.Insert(internal::FoldCase(name).c_str(), control);
  });
  return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (m_pEventClick == pControl) m_pEventClick = nullptr;
  // Names are gathered first and removed afterwards, because removing while walking keys by index
  // would skip some.
  std::vector<std::wstring> names;
  for (int i = 0; i < m_mNameHash.GetSize(); ++i) {
    if (m_mNameHash.Find(m_mNameHash[i], false) == pControl) names.push_back(m_mNameHash[i]);
  }
  for (const std::wstring& name : names) m_mNameHash.Remove(name.c_str());
  for (int i = 0; i < m_mOptionGroups.GetSize(); ++i) {
    // The control is taken out of every option group.
    RemoveFrom(*static_cast<CStdPtrArray*>(m_mOptionGroups.Find(m_mOptionGroups[i], false)), pControl);
  }
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  // Lookup folds the name the same way registration does.
  return static_cast<CControlUI*>(m_mNameHash.Find(internal::FoldCase(pstrName).c_str()));
}

namespace {

CControlUI* ControlAt(CControlUI* control, POINT pt) {
  // Hidden controls and points outside the rectangle give null; children are tried from last to
  // first, so where siblings overlap the later one wins, and the container answers itself.
  if (!control->IsVisible() || !::PtInRect(&control->GetPos(), pt)) return nullptr;
  if (auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"))) {
    for (int i = container->GetCount() - 1; i >= 0; --i) {
      if (CControlUI* found = ControlAt(container->GetItemAt(i), pt)) return found;
    }
  }
  return control;
}

TEventUI MouseEvent(int type, CControlUI* sender, LPARAM lParam, WPARAM wParam) {
  TEventUI event = {};
  event.Type = type;
  event.pSender = sender;
  event.dwTimestamp = ::GetTickCount();
  // The casts to short keep coordinates left of or above the client area negative; a LOWORD of
  // 0xFFFF gives -1.
  event.ptMouse = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  event.wKeyState = static_cast<WORD>(wParam);
  event.wParam = wParam;
  event.lParam = lParam;
  return event;
}

}  // namespace

CControlUI* CPaintManagerUI::FindControl(POINT pt) const { return m_pRoot ? ControlAt(m_pRoot, pt) : nullptr; }

bool CPaintManagerUI::AddNotifier(INotifyUI* pControl) { return AddOnce(m_aNotifiers, pControl); }

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pControl) { return RemoveFrom(m_aNotifiers, pControl); }

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam) {
  TNotifyUI msg = {};
  msg.sType = pstrMessage;
  msg.pSender = pControl;
  msg.dwTimestamp = ::GetTickCount();
  msg.wParam = wParam;
  msg.lParam = lParam;
  const CStdPtrArray notifiers(m_aNotifiers);  // a notifier may remove itself
  for (int i = 0; i < notifiers.GetSize(); ++i) static_cast<INotifyUI*>(notifiers[i])->Notify(msg);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) { return AddOnce(m_aMessageFilters, pFilter); }

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  return RemoveFrom(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  // A null group name is refused.
  if (!pStrGroupName) return false;
  CStdPtrArray* group = GetOptionGroup(pStrGroupName);
  if (!group) {
    group = new CStdPtrArray;
    // A group is made on first use and deleted with the manager.
    m_mOptionGroups.Insert(pStrGroupName, group);
  }
  return AddOnce(*group, pControl);
}

CStdPtrArray* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
  return static_cast<CStdPtrArray*>(m_mOptionGroups.Find(pStrGroupName));
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  if (CStdPtrArray* group = GetOptionGroup(pStrGroupName)) RemoveFrom(*group, pControl);
}

void CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  auto* font = new TFontInfo{pStrFontName, nSize, bBold, bUnderline, bItalic};
  // The id becomes decimal text, e.g. 3 becomes "3"; a font already under that id is replaced and
  // deleted.
  delete static_cast<TFontInfo*>(m_mFonts.Set(std::to_wstring(id).c_str(), font));
}

const TFontInfo* CPaintManagerUI::GetFontInfo(int id) const {
  return static_cast<const TFontInfo*>(m_mFonts.Find(std::to_wstring(id).c_str()));
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = SIZE{cx, cy};
  // The window is resized at once only while no root is attached.
  if (!m_pRoot && m_hWndPaint) {
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

// Names not listed here are ignored.
void CPaintManagerUI::SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const std::wstring name = pstrName;
  if (name == L"size") {
    const SIZE size = ParseSize(pstrValue);
    SetInitSize(size.cx, size.cy);
  } else if (name == L"caption") {
    SetCaptionRect(ParseRect(pstrValue));
  } else if (name == L"sizebox") {
    SetSizeBox(ParseRect(pstrValue));
  } else if (name == L"mininfo") {
    const SIZE size = ParseSize(pstrValue);
    SetMinInfo(size.cx, size.cy);
  } else if (name == L"maxinfo") {
    const SIZE size = ParseSize(pstrValue);
    SetMaxInfo(size.cx, size.cy);
  }
}

void CPaintManagerUI::NeedUpdate() {
  // m_bLayingOut makes any NeedUpdate reached during the layout return at once.
  if (!m_pRoot || m_bLayingOut || !::IsWindow(m_hWndPaint)) return;
  RECT client;
  ::GetClientRect(m_hWndPaint, &client);
  m_bLayingOut = true;
  m_pRoot->SetPos(client);
  m_bLayingOut = false;
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Filters are walked over a copy, and the first one to set handled decides the result.
  const CStdPtrArray filters(m_aMessageFilters);
  for (int i = 0; i < filters.GetSize(); ++i) {
    bool handled = false;
    const LRESULT result = static_cast<IMessageFilterUI*>(filters[i])->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = result;
      return true;
    }
  }
  switch (uMsg) {
    case WM_SIZE:
      // Lays the tree out again over the new client rectangle.
      NeedUpdate();
      lRes = 0;
      return true;
    case WM_LBUTTONDOWN: {
      const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      CControlUI* control = FindControl(pt);
      // Nothing is armed on a disabled control or empty space, and the message still goes on to
      // default processing.
      if (!control || !control->IsEnabled()) return false;
      // The release goes to the control that took the press even when the cursor has moved;
      // ReapObjects clears this if that control is deleted in between.
      m_pEventClick = control;
      TEventUI event = MouseEvent(UIEVENT_BUTTONDOWN, control, lParam, wParam);
      control->Event(event);
      return false;
    }
    case WM_LBUTTONUP: {
      CControlUI* control = m_pEventClick;
      // The target is cleared before the event is sent, so each press gets at most one release.
      m_pEventClick = nullptr;
      if (!control) return false;
      TEventUI event = MouseEvent(UIEVENT_BUTTONUP, control, lParam, wParam);
      control->Event(event);
      return false;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<LPMINMAXINFO>(lParam);
      // Only positive limits replace the values already in MINMAXINFO; zero keeps them.
      if (m_szMinWindow.cx > 0) info->ptMinTrackSize.x = m_szMinWindow.cx;
      if (m_szMinWindow.cy > 0) info->ptMinTrackSize.y = m_szMinWindow.cy;
      if (m_szMaxWindow.cx > 0) info->ptMaxTrackSize.x = m_szMaxWindow.cx;
      if (m_szMaxWindow.cy > 0) info->ptMaxTrackSize.y = m_szMaxWindow.cy;
      return false;
    }
  }
  return false;
}

}  // namespace DuiLib
