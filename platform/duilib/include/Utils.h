// DuiLib's own containers and text class: an array of pointers, a map from
// text to pointer and CDuiString. None is a standard container, and this
// header pulls in no standard C++ header.
#pragma once

#include <tchar.h>
#include <windows.h>

namespace DuiLib {

// An array of void*. Indexes out of range give null or false.
class CStdPtrArray {
 public:
  CStdPtrArray(int iPreallocSize = 0);
  CStdPtrArray(const CStdPtrArray& src);
  ~CStdPtrArray();
  CStdPtrArray& operator=(const CStdPtrArray&) = delete;

  void Empty();
  bool IsEmpty() const;
  // The index of the first such pointer, else -1.
  int Find(LPVOID iIndex) const;
  bool Add(LPVOID pData);
  bool SetAt(int iIndex, LPVOID pData);
  // iIndex may be the size (at the end).
  bool InsertAt(int iIndex, LPVOID pData);
  bool Remove(int iIndex);
  int GetSize() const;
  LPVOID* GetData();

  LPVOID GetAt(int iIndex) const;
  LPVOID operator[](int nIndex) const;

 protected:
  LPVOID* m_ppVoid;
  int m_nCount;
  int m_nAllocated;
};

// Text keys (copied) to void*, hashed into buckets. GetAt goes through the
// keys by index, in no particular order.
class CStdStringPtrMap {
 public:
  CStdStringPtrMap(int nSize = 83);
  ~CStdStringPtrMap();
  CStdStringPtrMap(const CStdStringPtrMap&) = delete;
  CStdStringPtrMap& operator=(const CStdStringPtrMap&) = delete;

  // Spreads the keys over nSize buckets; the items stay.
  void Resize(int nSize = 83);
  // The value of the key, else null. optimize moves the key to the front of its bucket.
  LPVOID Find(LPCTSTR key, bool optimize = true) const;
  // False, leaving the map as it was, when the key is there already.
  bool Insert(LPCTSTR key, LPVOID pData);
  // Inserts or replaces; the value replaced, else null.
  LPVOID Set(LPCTSTR key, LPVOID pData);
  bool Remove(LPCTSTR key);
  void RemoveAll();
  int GetSize() const;
  // The key at the index, else null.
  LPCTSTR GetAt(int iIndex) const;
  LPCTSTR operator[](int nIndex) const;

 protected:
  struct TITEM;
  TITEM** m_aT;
  int m_nBuckets;
  int m_nCount;
};

#define MAX_LOCAL_STRING_LEN 63

// CDuiString: DuiLib's text class (not a standard string). Short texts sit
// in the object's own buffer, longer ones on the heap. Comparisons take a
// plain text on the right; the text converts to LPCTSTR.
class CDuiString {
 public:
  CDuiString();
  CDuiString(const TCHAR ch);
  CDuiString(const CDuiString& src);
  // nLen -1: up to the terminating zero.
  CDuiString(LPCTSTR lpsz, int nLen = -1);
  ~CDuiString();

  void Empty();
  int GetLength() const;
  bool IsEmpty() const;
  TCHAR GetAt(int nIndex) const;
  void Append(LPCTSTR pstr);
  // nLength -1: up to the terminating zero; a null text empties the string.
  void Assign(LPCTSTR pstr, int nLength = -1);
  LPCTSTR GetData() const;
  void SetAt(int nIndex, TCHAR ch);
  operator LPCTSTR() const;
  TCHAR operator[](int nIndex) const;

  const CDuiString& operator=(const CDuiString& src);
  const CDuiString& operator=(const TCHAR ch);
  const CDuiString& operator=(LPCTSTR pstr);
  CDuiString operator+(const CDuiString& src) const;
  CDuiString operator+(LPCTSTR pstr) const;
  const CDuiString& operator+=(const CDuiString& src);
  const CDuiString& operator+=(LPCTSTR pstr);
  const CDuiString& operator+=(const TCHAR ch);

  bool operator==(LPCTSTR str) const;
  bool operator!=(LPCTSTR str) const;
  bool operator<=(LPCTSTR str) const;
  bool operator<(LPCTSTR str) const;
  bool operator>=(LPCTSTR str) const;
  bool operator>(LPCTSTR str) const;

  // By code unit; a null text compares as empty.
  int Compare(LPCTSTR pstr) const;

 protected:
  LPTSTR m_pstr;
  TCHAR m_szBuffer[MAX_LOCAL_STRING_LEN + 1];
};

}  // namespace DuiLib
