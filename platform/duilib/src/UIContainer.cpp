/*
 * Containers own their child controls and lay them out. CContainerUI keeps its children in a
 * pointer array and deletes them when it is destroyed or when they are removed. It passes on the
 * manager and its visibility to them. Its SetPos gives each visible, non-floating child the whole
 * inner rectangle less that child's padding. The vertical and horizontal layouts swap this for
 * LayOutBoxes, which stacks children along one axis: fixed sizes come first and the space left is
 * split among the rest. Floating children sit at their fixed offset from the container's top-left
 * corner either way.
 */
#include "UIContainer.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "UIManager.h"
#include "internal.h"

namespace DuiLib {

CContainerUI::~CContainerUI() {
  // Each child's destructor removes it from its manager's tables as it goes.
  for (int i = 0; i < GetCount(); ++i) delete GetItemAt(i);
}

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (std::wcscmp(pstrName, L"Container") == 0) return this;
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
  return static_cast<CControlUI*>(m_items.GetAt(iIndex));
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const { return m_items.Find(pControl); }

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  // InsertAt refuses an index past the end, though the size itself is allowed; a refused control
  // is not stored, so the container never deletes it.
  if (!pControl || !m_items.InsertAt(iIndex, pControl)) return false;
  // With a manager, the new child is initialised at once and its name registered under this
  // container.
  if (m_pManager) m_pManager->InitControls(pControl, this);
  // A hidden container marks the new child as hidden from within instead of asking for a layout.
  if (IsVisible()) {
    NeedUpdate();
  } else {
    pControl->SetInternVisible(false);
  }
  return true;
}

bool CContainerUI::Remove(CControlUI* pControl) {
  // A control that is not held gives Find -1, so Remove fails and the control is neither removed
  // nor deleted.
  if (!m_items.Remove(m_items.Find(pControl))) return false;
  delete pControl;
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  // The array is emptied before any child is deleted, so it holds no pointer to a control whose
  // destructor is running.
  const CStdPtrArray items(m_items);
  m_items.Empty();
  for (int i = 0; i < items.GetSize(); ++i) delete static_cast<CControlUI*>(items[i]);
  NeedUpdate();
}

void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  // The children get the manager first, then the container itself.
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  // Each child takes the container's IsVisible, so a change reaches the whole subtree.
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

RECT CContainerUI::InnerRect() const {
  // An item {0,0,200,100} with inset {5,5,5,5} gives an inner rectangle {5,5,195,95}.
  return RECT{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
              m_rcItem.bottom - m_rcInset.bottom};
}

void CContainerUI::PlaceFloat(CControlUI* pControl) {
  // The offset counts from the item's corner, not the inner rectangle: a container at (100,50)
  // with offset (10,20) and a 30×40 child gives {110,70,140,110}.
  const SIZE xy = pControl->GetFixedXY();
  const LONG left = m_rcItem.left + xy.cx;
  const LONG top = m_rcItem.top + xy.cy;
  pControl->SetPos(RECT{left, top, left + pControl->GetFixedWidth(), top + pControl->GetFixedHeight()}, false);
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT inner = InnerRect();
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* item = GetItemAt(i);
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      PlaceFloat(item);
      continue;
    }
    const RECT p = item->GetPadding();
    // A plain container stacks nothing; every child fills the same inner area.
    item->SetPos(RECT{inner.left + p.left, inner.top + p.top, inner.right - p.right, inner.bottom - p.bottom}, false);
  }
}

void CContainerUI::LayOutBoxes(bool vertical) {
  const RECT inner = InnerRect();
  auto along = [vertical](const RECT& r) { return vertical ? r.bottom - r.top : r.right - r.left; };
  auto fixed_along = [vertical](CControlUI* c) { return vertical ? c->GetFixedHeight() : c->GetFixedWidth(); };
  auto padding_along = [vertical](const RECT& p) { return vertical ? p.top + p.bottom : p.left + p.right; };

  std::vector<CControlUI*> boxes;
  LONG taken = 0;
  int flexible = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* item = GetItemAt(i);
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      PlaceFloat(item);
      continue;
    }
    // Padding along the axis counts for every child, but a flexible child adds no size here.
    taken += padding_along(item->GetPadding()) + fixed_along(item);
    // A child with no fixed size along the axis (zero or less) shares what remains.
    if (fixed_along(item) <= 0) ++flexible;
    boxes.push_back(item);
  }
  // Inner height 300 with one fixed 100 child and two flexible ones gives share 100; 201 left over
  // would give 100 each, and an overfull box gives 0.
  const LONG share = flexible ? std::max<LONG>(0, along(inner) - taken) / flexible : 0;
  LONG at = vertical ? inner.top : inner.left;
  for (CControlUI* item : boxes) {
    const RECT p = item->GetPadding();
    const LONG size = fixed_along(item) > 0 ? fixed_along(item) : share;
    RECT rc;
    if (vertical) {
      at += p.top;
      // Across the axis, a child takes its fixed size or else the full inner width less its
      // padding.
      const LONG width = item->GetFixedWidth() > 0 ? item->GetFixedWidth() : inner.right - inner.left - p.left - p.right;
      rc = RECT{inner.left + p.left, at, inner.left + p.left + width, at + size};
      // The next child starts after this one's size and trailing padding.
      at += size + p.bottom;
    } else {
      at += p.left;
      const LONG height =
          item->GetFixedHeight() > 0 ? item->GetFixedHeight() : inner.bottom - inner.top - p.top - p.bottom;
      rc = RECT{at, inner.top + p.top, at + size, inner.top + p.top + height};
      at += size + p.right;
    }
    item->SetPos(rc, false);
  }
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (std::wcscmp(pstrName, L"inset") == 0) {
    // The value is recorded here because the base SetAttribute, which records the others, is not
    // reached.
    internal::KeepAttribute(m_attributes, pstrName, pstrValue);
    SetInset(ParseRect(pstrValue));
    return;
  }
  CControlUI::SetAttribute(pstrName, pstrValue);
}

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  return std::wcscmp(pstrName, L"VerticalLayout") == 0 ? this : CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  LayOutBoxes(true);
}

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
  return std::wcscmp(pstrName, L"HorizontalLayout") == 0 ? this : CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  LayOutBoxes(false);
}

}  // namespace DuiLib
