// CDuiString: DuiLib's own text class (not a standard string). Comparisons
// take a plain text on the right; the text converts to LPCTSTR.
#pragma once

#include <tchar.h>
#include <windows.h>

#include <string>

namespace DuiLib {

// Holds a std::wstring, so it builds only where TCHAR is wchar_t; pointers from GetData or the
// LPCTSTR conversion can be invalidated by any later change to the text.
class CDuiString {
 public:
  CDuiString() = default;
  CDuiString(const TCHAR ch) : m_str(1, ch) {}
  CDuiString(const CDuiString& src) = default;
  // nLen -1: up to the terminating zero.
  CDuiString(LPCTSTR lpsz, int nLen = -1) { Assign(lpsz, nLen); }
  ~CDuiString() = default;

  void Empty() { m_str.clear(); }
  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  // No bounds check: nIndex must lie in 0..GetLength()-1.
  TCHAR GetAt(int nIndex) const { return m_str[static_cast<size_t>(nIndex)]; }
  void Append(LPCTSTR pstr) {
    if (pstr) m_str += pstr;
  }
  // Null clears; a negative length copies up to the zero; otherwise exactly nLength code units are
  // copied, zeros included, so Assign(L"abc", 2) gives "ab" and pstr must hold at least nLength
  // units.
  void Assign(LPCTSTR pstr, int nLength = -1) {
    if (!pstr) {
      m_str.clear();
    } else if (nLength < 0) {
      m_str = pstr;
    } else {
      m_str.assign(pstr, static_cast<size_t>(nLength));
    }
  }
  LPCTSTR GetData() const { return m_str.c_str(); }
  // No bounds check here either.
  void SetAt(int nIndex, TCHAR ch) { m_str[static_cast<size_t>(nIndex)] = ch; }
  operator LPCTSTR() const { return m_str.c_str(); }
  TCHAR operator[](int nIndex) const { return GetAt(nIndex); }

  const CDuiString& operator=(const CDuiString& src) {
    m_str = src.m_str;
    return *this;
  }
  const CDuiString& operator=(const TCHAR ch) {
    m_str.assign(1, ch);
    return *this;
  }
  const CDuiString& operator=(LPCTSTR pstr) {
    Assign(pstr);
    return *this;
  }
  // Goes through the LPCTSTR overload, so a zero inside src ends the appended text, whereas +=
  // with a CDuiString copies src whole.
  CDuiString operator+(const CDuiString& src) const { return *this + src.GetData(); }
  CDuiString operator+(LPCTSTR pstr) const {
    CDuiString sum(*this);
    sum.Append(pstr);
    return sum;
  }
  const CDuiString& operator+=(const CDuiString& src) {
    m_str += src.m_str;
    return *this;
  }
  const CDuiString& operator+=(LPCTSTR pstr) {
    Append(pstr);
    return *this;
  }
  const CDuiString& operator+=(const TCHAR ch) {
    m_str += ch;
    return *this;
  }

  // Case matters: "Zed" < "abc" holds because 'Z' (0x5A) comes before 'a' (0x61).
  bool operator==(LPCTSTR str) const { return Compare(str) == 0; }
  bool operator!=(LPCTSTR str) const { return Compare(str) != 0; }
  bool operator<=(LPCTSTR str) const { return Compare(str) <= 0; }
  bool operator<(LPCTSTR str) const { return Compare(str) < 0; }
  bool operator>=(LPCTSTR str) const { return Compare(str) >= 0; }
  bool operator>(LPCTSTR str) const { return Compare(str) > 0; }

  // By code unit; a null text compares as empty.
  int Compare(LPCTSTR pstr) const { return m_str.compare(pstr ? pstr : _T("")); }

 private:
  // May contain zeros when set through Assign with an explicit length; GetLength counts them.
  std::wstring m_str;
};

}  // namespace DuiLib
