/*
 * Holds the state every control shares and parses attribute text into rectangles, sizes, colours
 * and booleans. The stored state covers position, padding, fixed size, float and visibility.
 * Setters that change layout ask the manager for a new layout through NeedParentUpdate. SetManager
 * runs DoInit and OnInit once, the first time bInit is true. SetAttribute records each attribute
 * and then maps the names it knows onto setters.
 */
#include "UIControl.h"

#include <cwchar>
#include <string>

#include "UIManager.h"
#include "internal.h"

namespace DuiLib {

// Reads up to four decimals separated by commas and stops at the first missing number or other
// separator; "5,6" gives {5,6,0,0}, and "" gives all zeros.
RECT ParseRect(LPCTSTR value) {
  LONG parts[4] = {};
  const wchar_t* at = value;
  for (LONG& part : parts) {
    wchar_t* end = nullptr;
    part = static_cast<LONG>(std::wcstol(at, &end, 10));
    if (end == at || *end != L',') break;
    at = end + 1;
  }
  return RECT{parts[0], parts[1], parts[2], parts[3]};
}

SIZE ParseSize(LPCTSTR value) {
  const RECT r = ParseRect(value);
  // Only the first two numbers count; "300,200" gives 300 by 200.
  return SIZE{r.left, r.top};
}

DWORD ParseColor(LPCTSTR value) {
  // Reads hexadecimal with an optional leading '#'; "#1A" gives 0x1A, and text with no hex digits
  // gives 0.
  if (*value == L'#') ++value;
  return static_cast<DWORD>(std::wcstoul(value, nullptr, 16));
}

// Only lower-case "true" is true; "TRUE" and "1" are false.
bool ParseBool(LPCTSTR value) { return std::wcscmp(value, L"true") == 0; }

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // The manager drops its name, click and option-group references to this control before it goes.
  if (m_pManager) m_pManager->ReapObjects(this);
  internal::FreeAttributes(m_attributes);
}

LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  return std::wcscmp(pstrName, L"Control") == 0 ? this : nullptr;
}

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  // m_bInited makes DoInit and OnInit run once, even when SetManager is called again with bInit.
  if (bInit && !m_bInited) {
    m_bInited = true;
    DoInit();
    OnInit(this);
  }
}

void CControlUI::SetPos(RECT rc, bool) {
  // A reversed rectangle shrinks to zero size; {10,0,5,0} becomes {10,0,10,0}.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  m_rcItem = rc;
  // A floating control records its offset from its parent and its size, so the container's
  // PlaceFloat later puts it back in the same place.
  if (m_bFloat && m_pParent) {
    const RECT& parent = m_pParent->GetPos();
    m_cXY = SIZE{rc.left - parent.left, rc.top - parent.top};
    m_cxyFixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }
}

void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE szXY) {
  m_cXY = szXY;
  NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
  // Negative widths are stored as 0, which layouts treat as flexible.
  m_cxyFixed.cx = cx < 0 ? 0 : cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  m_cxyFixed.cy = cy < 0 ? 0 : cy;
  NeedParentUpdate();
}

void CControlUI::SetFloat(bool bFloat) {
  m_bFloat = bFloat;
  NeedParentUpdate();
}

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  // A new layout is asked for only when IsVisible's answer changes, not merely the flag.
  const bool was_visible = IsVisible();
  m_bVisible = bVisible;
  if (IsVisible() != was_visible) NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool bVisible) { m_bInternVisible = bVisible; }

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

void CControlUI::Event(TEventUI& event) {
  if (OnEvent(&event)) DoEvent(event);
}

void CControlUI::DoEvent(TEventUI&) {}

void CControlUI::NeedUpdate() {
  if (m_pManager) m_pManager->NeedUpdate();
}

// Any change lays out the manager's whole tree again.
void CControlUI::NeedParentUpdate() { NeedUpdate(); }

void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // Every attribute is recorded, including names this method does not act on.
  internal::KeepAttribute(m_attributes, pstrName, pstrValue);
  const std::wstring name = pstrName;
  if (name == L"name") {
    SetName(pstrValue);
  } else if (name == L"text") {
    SetText(pstrValue);
  } else if (name == L"tooltip") {
    SetToolTip(pstrValue);
  } else if (name == L"pos") {
    // "10,20,110,70" gives offset (10,20), width 100 and height 50.
    const RECT rc = ParseRect(pstrValue);
    SetFixedXY(SIZE{rc.left, rc.top});
    SetFixedWidth(rc.right - rc.left);
    SetFixedHeight(rc.bottom - rc.top);
  } else if (name == L"float") {
    SetFloat(ParseBool(pstrValue));
  } else if (name == L"padding") {
    SetPadding(ParseRect(pstrValue));
  } else if (name == L"width") {
    SetFixedWidth(_wtoi(pstrValue));
  } else if (name == L"height") {
    SetFixedHeight(_wtoi(pstrValue));
  } else if (name == L"bkcolor") {
    SetBkColor(ParseColor(pstrValue));
  } else if (name == L"bkimage") {
    SetBkImage(pstrValue);
  } else if (name == L"visible") {
    SetVisible(ParseBool(pstrValue));
  } else if (name == L"enabled") {
    SetEnabled(ParseBool(pstrValue));
  }
}

}  // namespace DuiLib
