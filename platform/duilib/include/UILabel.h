// Text controls. Text is kept with its font id, colour and alignment flags
// (DT_*); a markup text keeps its markup.
#pragma once

#include "UIControl.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
 public:
  LPCTSTR GetClass() const override { return _T("LabelUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextStyle(UINT uStyle) { m_uTextStyle = uStyle; }
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD dwTextColor) { m_dwTextColor = dwTextColor; }
  int GetFont() const { return m_iFont; }
  void SetFont(int index) { m_iFont = index; }
  // Whether the text is markup ("{b}...{/b}", "{a}...{/a}").
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool bShowHtml = true) { m_bShowHtml = bShowHtml; }

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  DWORD m_dwTextColor = 0;
  int m_iFont = -1;
  bool m_bShowHtml = false;
};

// Multi-line text.
class CTextUI : public CLabelUI {
 public:
  CTextUI() { m_uTextStyle = DT_WORDBREAK; }
  LPCTSTR GetClass() const override { return _T("TextUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

}  // namespace DuiLib
