// Labels, texts, buttons, options and GIF animations.
#include <cwchar>
#include <string>

#include "UIButton.h"
#include "UIGifAnim.h"
#include "UIManager.h"
#include "internal.h"

namespace DuiLib {

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
  return std::wcscmp(pstrName, L"Label") == 0 ? this : CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const std::wstring name = pstrName;
  const std::wstring value = pstrValue;
  if (name == L"align") {
    // Both horizontal flags are cleared first, so a later align replaces an earlier one; "left" or
    // an unknown value leaves both clear.
    m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
    if (value == L"center") m_uTextStyle |= DT_CENTER;
    if (value == L"right") m_uTextStyle |= DT_RIGHT;
  } else if (name == L"valign") {
    m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
    // "center" and "vcenter" both mean vertical centring.
    if (value == L"center" || value == L"vcenter") m_uTextStyle |= DT_VCENTER;
    if (value == L"bottom") m_uTextStyle |= DT_BOTTOM;
  } else if (name == L"endellipsis") {
    m_uTextStyle = ParseBool(pstrValue) ? (m_uTextStyle | DT_END_ELLIPSIS) : (m_uTextStyle & ~DT_END_ELLIPSIS);
  } else if (name == L"font") {
    SetFont(_wtoi(pstrValue));
  } else if (name == L"textcolor") {
    SetTextColor(ParseColor(pstrValue));
  } else if (name == L"showhtml") {
    SetShowHtml(ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
    return;
  }
  // Only names handled here are recorded here; the rest are recorded by CControlUI::SetAttribute,
  // so each is recorded once.
  internal::KeepAttribute(m_attributes, pstrName, pstrValue);
}

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
  return std::wcscmp(pstrName, L"Text") == 0 ? this : CLabelUI::GetInterface(pstrName);
}

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
  return std::wcscmp(pstrName, L"Button") == 0 ? this : CLabelUI::GetInterface(pstrName);
}

bool CButtonUI::Activate() {
  // A hidden or disabled button neither notifies nor counts as activated.
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONDOWN) {
    // A press only arms the button when it is enabled at that moment.
    m_bPushed = IsEnabled();
  } else if (event.Type == UIEVENT_BUTTONUP && m_bPushed) {
    m_bPushed = false;
    const POINT pt = event.ptMouse;
    // A release inside the item rectangle clicks; the right and bottom edges are outside, and a
    // release elsewhere just disarms the button.
    if (pt.x >= m_rcItem.left && pt.x < m_rcItem.right && pt.y >= m_rcItem.top && pt.y < m_rcItem.bottom) Activate();
  }
}

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
  return std::wcscmp(pstrName, L"Option") == 0 ? this : CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CControlUI::SetManager(pManager, pParent, bInit);
  // An option joins its group only when initialised with a manager and a group name.
  if (bInit && m_pManager && !m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName.GetData(), this);
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  // An ungrouped option toggles; a grouped one always selects, so clicking it when it is already
  // selected changes nothing.
  Selected(m_sGroupName.IsEmpty() ? !m_bSelected : true);
  return true;
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
  const std::wstring group = pStrGroupName ? pStrGroupName : L"";
  if (m_sGroupName == group.c_str()) return;
  // The option leaves its old group before taking the new name.
  if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName.GetData(), this);
  m_sGroupName = group.c_str();
  // Before initialisation the group is joined later by SetManager, so it is not joined twice.
  if (m_pManager && m_bInited && !m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName.GetData(), this);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  // A repeated value sends no notification.
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  if (!m_pManager) return;
  if (m_sGroupName.IsEmpty()) {
    if (bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, m_bSelected, 0);
    return;
  }
  // In a group only the newly selected option tells; the ones it deselects
  // (and a grouped option deselected directly) say nothing.
  if (!m_bSelected) return;
  if (CStdPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName.GetData())) {
    // The other options are walked over a copy of the group.
    const CStdPtrArray others(*group);
    for (int i = 0; i < others.GetSize(); ++i) {
      auto* other = static_cast<COptionUI*>(others[i]);
      if (other != this) other->Selected(false, bTriggerEvent);
    }
  }
  if (bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, m_bSelected, 0);
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const std::wstring name = pstrName;
  if (name == L"group") {
    SetGroup(pstrValue);
  } else if (name == L"selected") {
    Selected(ParseBool(pstrValue));
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
    return;
  }
  internal::KeepAttribute(m_attributes, pstrName, pstrValue);
}

LPVOID CGifAnimUI::GetInterface(LPCTSTR pstrName) {
  return std::wcscmp(pstrName, L"GifAnim") == 0 ? this : CControlUI::GetInterface(pstrName);
}

void CGifAnimUI::DoInit() {
  // DoInit runs once, from SetManager with bInit, so autoplay starts at initialisation, not when
  // the attribute is read.
  if (m_bIsAutoPlay) PlayGif();
}

void CGifAnimUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (std::wcscmp(pstrName, L"autoplay") == 0) {
    // The value is recorded here because the base SetAttribute is not reached for this name.
    internal::KeepAttribute(m_attributes, pstrName, pstrValue);
    SetAutoPlay(ParseBool(pstrValue));
    return;
  }
  CControlUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
