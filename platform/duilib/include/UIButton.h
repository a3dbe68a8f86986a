// Buttons and options. A button sends "click" when activated; an option
// also changes its selection and sends "selectchanged". Options of one
// group are selected one at a time.
#pragma once

#include "UILabel.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }
  LPCTSTR GetClass() const override { return _T("ButtonUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool Activate() override;
  // A press and release of the left button activates the control.
  void DoEvent(TEventUI& event) override;


 protected:
  bool m_bPushed = false;
};

class COptionUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override { return _T("OptionUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  // Sends "click", then selects (in a group) or toggles the option.
  bool Activate() override;

  LPCTSTR GetGroup() const { return m_sGroupName.GetData(); }
  void SetGroup(LPCTSTR pStrGroupName = nullptr);
  bool IsSelected() const { return m_bSelected; }
  // Selecting an option of a group deselects the others. With bTriggerEvent
  // an option outside a group sends "selectchanged" on every change; in a
  // group only the newly selected option sends it.
  void Selected(bool bSelected, bool bTriggerEvent = true);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  CDuiString m_sGroupName;
  bool m_bSelected = false;
};

}  // namespace DuiLib
