#include "UIManager.h"

#include <algorithm>
#include <cwchar>

#include "UIContainer.h"
#include "internal.h"

namespace DuiLib {
namespace {

HINSTANCE g_instance = nullptr;

template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
  if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <typename T>
bool RemoveFrom(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Calls fn on the control and every control below it.
template <typename Fn>
void ForEachControl(CControlUI* control, Fn fn) {
  fn(control);
  if (auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"))) {
    for (int i = 0; i < container->GetCount(); ++i) ForEachControl(container->GetItemAt(i), fn);
  }
}

}  // namespace

CPaintManagerUI::~CPaintManagerUI() {
  internal::UnregisterManager(this);
  delete m_pRoot;  // its controls reap themselves from this manager on the way
  m_pRoot = nullptr;
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst) { g_instance = hInst; }

HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }

void CPaintManagerUI::Init(HWND hWnd) {
  m_hWndPaint = hWnd;
  internal::RegisterManager(hWnd, this);
}

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  if (!pControl) return false;
  delete m_pRoot;
  m_pRoot = pControl;
  InitControls(pControl);
  NeedUpdate();
  return true;
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (!pControl) return false;
  pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
  ForEachControl(pControl, [this](CControlUI* control) {
    const CDuiString name = control->GetName();
    if (!name.IsEmpty()) m_mNameHash.emplace(internal::FoldCase(name), control);
  });
  return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (m_pEventClick == pControl) m_pEventClick = nullptr;
  for (auto it = m_mNameHash.begin(); it != m_mNameHash.end();) {
    it = it->second == pControl ? m_mNameHash.erase(it) : std::next(it);
  }
  for (auto& [group, options] : m_mOptionGroups) RemoveFrom(options, pControl);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  auto it = m_mNameHash.find(internal::FoldCase(pstrName));
  return it == m_mNameHash.end() ? nullptr : it->second;
}

namespace {

CControlUI* ControlAt(CControlUI* control, POINT pt) {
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
  const std::vector<INotifyUI*> notifiers = m_aNotifiers;  // a notifier may remove itself
  for (INotifyUI* notifier : notifiers) notifier->Notify(msg);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) { return AddOnce(m_aMessageFilters, pFilter); }

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  return RemoveFrom(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  return AddOnce(m_mOptionGroups[pStrGroupName], pControl);
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) const {
  auto it = m_mOptionGroups.find(pStrGroupName);
  return it == m_mOptionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  auto it = m_mOptionGroups.find(pStrGroupName);
  if (it != m_mOptionGroups.end()) RemoveFrom(it->second, pControl);
}

void CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  m_mFonts[id] = TFontInfo{pStrFontName, nSize, bBold, bUnderline, bItalic};
}

const TFontInfo* CPaintManagerUI::GetFontInfo(int id) const {
  auto it = m_mFonts.find(id);
  return it == m_mFonts.end() ? nullptr : &it->second;
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = SIZE{cx, cy};
  if (!m_pRoot && m_hWndPaint) {
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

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
  if (!m_pRoot || m_bLayingOut || !::IsWindow(m_hWndPaint)) return;
  RECT client;
  ::GetClientRect(m_hWndPaint, &client);
  m_bLayingOut = true;
  m_pRoot->SetPos(client);
  m_bLayingOut = false;
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  const std::vector<IMessageFilterUI*> filters = m_aMessageFilters;
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    const LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = result;
      return true;
    }
  }
  switch (uMsg) {
    case WM_SIZE:
      NeedUpdate();
      lRes = 0;
      return true;
    case WM_LBUTTONDOWN: {
      const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      CControlUI* control = FindControl(pt);
      if (!control || !control->IsEnabled()) return false;
      m_pEventClick = control;
      TEventUI event = MouseEvent(UIEVENT_BUTTONDOWN, control, lParam, wParam);
      control->Event(event);
      return false;
    }
    case WM_LBUTTONUP: {
      CControlUI* control = m_pEventClick;
      m_pEventClick = nullptr;
      if (!control) return false;
      TEventUI event = MouseEvent(UIEVENT_BUTTONUP, control, lParam, wParam);
      control->Event(event);
      return false;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<LPMINMAXINFO>(lParam);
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
