/*
 * Provides three containers used across the library: a growable array of untyped pointers, a
 * string-keyed hash map of untyped pointers built on chained buckets, and a wide-character string
 * that keeps short text in an inline buffer and moves longer text to the heap. Neither the array
 * nor the map deletes the pointers it stores; the map owns only its entries and their copied keys.
 * A map lookup with optimize set can reorder a bucket's chain, which changes the order that index
 * access walks.
 */
#include "Utils.h"

#include <cwchar>
#include <string>

namespace DuiLib {

// Starts with room for iPreallocSize pointers and none in use; a zero or negative size allocates
// nothing and leaves the buffer null until the first insert.
CStdPtrArray::CStdPtrArray(int iPreallocSize)
    : m_ppVoid(nullptr), m_nCount(0), m_nAllocated(iPreallocSize > 0 ? iPreallocSize : 0) {
  if (m_nAllocated > 0) m_ppVoid = new LPVOID[static_cast<size_t>(m_nAllocated)];
}

// Allocates exactly as many slots as the source has in use, so a copy of a full array grows again
// on its next insert; the pointer values are copied, not what they point at.
CStdPtrArray::CStdPtrArray(const CStdPtrArray& src) : CStdPtrArray(src.m_nCount) {
  for (int i = 0; i < src.m_nCount; ++i) m_ppVoid[i] = src.m_ppVoid[i];
  m_nCount = src.m_nCount;
}

CStdPtrArray::~CStdPtrArray() { delete[] m_ppVoid; }

// Frees the buffer as well as resetting the count, so the next insert allocates afresh.
void CStdPtrArray::Empty() {
  delete[] m_ppVoid;
  m_ppVoid = nullptr;
  m_nCount = 0;
  m_nAllocated = 0;
}

bool CStdPtrArray::IsEmpty() const { return m_nCount == 0; }

// Linear scan comparing pointer values; returns the first matching index, or -1 when the pointer
// is absent.
int CStdPtrArray::Find(LPVOID iIndex) const {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_ppVoid[i] == iIndex) return i;
  }
  return -1;
}

bool CStdPtrArray::Add(LPVOID pData) { return InsertAt(m_nCount, pData); }

bool CStdPtrArray::SetAt(int iIndex, LPVOID pData) {
  if (iIndex < 0 || iIndex >= m_nCount) return false;
  m_ppVoid[iIndex] = pData;
  return true;
}

// Accepts any index from 0 to the count inclusive, where the count means append. A full buffer is
// replaced by one twice as large, or by 11 slots when nothing was allocated: with 11 in use, a
// twelfth insert grows the buffer to 22. Later entries then shift up one place to open the slot.
bool CStdPtrArray::InsertAt(int iIndex, LPVOID pData) {
  if (iIndex < 0 || iIndex > m_nCount) return false;
  if (m_nCount == m_nAllocated) {
    const int allocated = m_nAllocated > 0 ? m_nAllocated * 2 : 11;
    LPVOID* grown = new LPVOID[static_cast<size_t>(allocated)];
    for (int i = 0; i < m_nCount; ++i) grown[i] = m_ppVoid[i];
    delete[] m_ppVoid;
    m_ppVoid = grown;
    m_nAllocated = allocated;
  }
  for (int i = m_nCount; i > iIndex; --i) m_ppVoid[i] = m_ppVoid[i - 1];
  m_ppVoid[iIndex] = pData;
  ++m_nCount;
  return true;
}

// Shifts the later entries down one place; the buffer keeps its size.
bool CStdPtrArray::Remove(int iIndex) {
  if (iIndex < 0 || iIndex >= m_nCount) return false;
  --m_nCount;
  for (int i = iIndex; i < m_nCount; ++i) m_ppVoid[i] = m_ppVoid[i + 1];
  return true;
}

int CStdPtrArray::GetSize() const { return m_nCount; }

LPVOID* CStdPtrArray::GetData() { return m_ppVoid; }

// An index outside 0 to count minus one gives null rather than reading past the entries in use.
LPVOID CStdPtrArray::GetAt(int iIndex) const { return iIndex >= 0 && iIndex < m_nCount ? m_ppVoid[iIndex] : nullptr; }

LPVOID CStdPtrArray::operator[](int nIndex) const { return GetAt(nIndex); }

// One entry of a bucket chain: the key is copied into the entry, the data pointer is stored as
// given, and next links to the following entry of the same bucket.
struct CStdStringPtrMap::TITEM {
  std::wstring key;
  LPVOID data;
  TITEM* next;
};

namespace {

// Multiplies by 33 and adds each unit, wrapping modulo 2^32; for "ab" that is 97 * 33 + 98 = 3299.
// Callers reduce the result modulo the bucket count.
unsigned int HashKey(LPCTSTR key) {
  unsigned int hash = 0;
  for (; *key; ++key) hash = hash * 33 + static_cast<unsigned int>(*key);
  return hash;
}

}  // namespace

// On an empty map, Resize only allocates the zeroed bucket array, because there are no old buckets
// to walk.
CStdStringPtrMap::CStdStringPtrMap(int nSize) : m_aT(nullptr), m_nBuckets(0), m_nCount(0) { Resize(nSize); }

CStdStringPtrMap::~CStdStringPtrMap() {
  RemoveAll();
  delete[] m_aT;
}

// Fewer than one bucket is raised to one, so the modulo in every lookup never divides by zero.
// Each entry is unlinked from its old chain and pushed onto the front of its new one, which
// reverses entries that land in the same bucket; no entry is copied or freed.
void CStdStringPtrMap::Resize(int nSize) {
  if (nSize < 1) nSize = 1;
  TITEM** buckets = new TITEM*[static_cast<size_t>(nSize)]();
  for (int b = 0; b < m_nBuckets; ++b) {
    while (TITEM* item = m_aT[b]) {
      m_aT[b] = item->next;
      TITEM*& head = buckets[HashKey(item->key.c_str()) % static_cast<unsigned int>(nSize)];
      item->next = head;
      head = item;
    }
  }
  delete[] m_aT;
  m_aT = buckets;
  m_nBuckets = nSize;
}

// Null keys find nothing. With optimize set, a hit that is not already first in its bucket moves
// to the front, so repeated lookups of that key end sooner; this rewrites the chain even on a
// const map and shifts the order that GetAt reports.
LPVOID CStdStringPtrMap::Find(LPCTSTR key, bool optimize) const {
  if (!key) return nullptr;
  TITEM*& head = m_aT[HashKey(key) % static_cast<unsigned int>(m_nBuckets)];
  // Walking by pointer-to-link lets the move to front unlink the hit without tracking its
  // predecessor.
  for (TITEM** at = &head; *at; at = &(*at)->next) {
    TITEM* item = *at;
    if (item->key != key) continue;
    if (optimize && item != head) {
      *at = item->next;
      item->next = head;
      head = item;
    }
    return item->data;
  }
  return nullptr;
}

// Refuses a null key or a key already present, returning false and keeping the old value; a new
// entry goes at the front of its bucket. The bucket count never changes here, so chains lengthen
// as entries are added.
bool CStdStringPtrMap::Insert(LPCTSTR key, LPVOID pData) {
  if (!key) return false;
  TITEM*& head = m_aT[HashKey(key) % static_cast<unsigned int>(m_nBuckets)];
  for (TITEM* item = head; item; item = item->next) {
    if (item->key == key) return false;
  }
  head = new TITEM{key, pData, head};
  ++m_nCount;
  return true;
}

// Replaces the value of an existing key and returns the old one; a new key is inserted and null
// returned, so null comes back both for a new key and for a key whose old value was null.
LPVOID CStdStringPtrMap::Set(LPCTSTR key, LPVOID pData) {
  if (!key) return nullptr;
  TITEM* head = m_aT[HashKey(key) % static_cast<unsigned int>(m_nBuckets)];
  for (TITEM* item = head; item; item = item->next) {
    if (item->key == key) {
      LPVOID old = item->data;
      item->data = pData;
      return old;
    }
  }
  Insert(key, pData);
  return nullptr;
}

// Unlinks through the pointer that refers to the entry, so the first entry and later ones take the
// same path; the stored data pointer is not freed.
bool CStdStringPtrMap::Remove(LPCTSTR key) {
  if (!key) return false;
  for (TITEM** at = &m_aT[HashKey(key) % static_cast<unsigned int>(m_nBuckets)]; *at; at = &(*at)->next) {
    TITEM* item = *at;
    if (item->key != key) continue;
    *at = item->next;
    delete item;
    --m_nCount;
    return true;
  }
  return false;
}

// Frees every entry but keeps the bucket array, so the map stays usable afterward.
void CStdStringPtrMap::RemoveAll() {
  for (int b = 0; b < m_nBuckets; ++b) {
    while (TITEM* item = m_aT[b]) {
      m_aT[b] = item->next;
      delete item;
    }
  }
  m_nCount = 0;
}

int CStdStringPtrMap::GetSize() const { return m_nCount; }

// Counts through buckets in array order and through each chain from its head, so finding index n
// walks n entries. The order depends on hashing and on earlier optimizing Finds, and indexes past
// the last entry give null.
LPCTSTR CStdStringPtrMap::GetAt(int iIndex) const {
  if (iIndex < 0) return nullptr;
  for (int b = 0; b < m_nBuckets; ++b) {
    for (TITEM* item = m_aT[b]; item; item = item->next) {
      if (iIndex-- == 0) return item->key.c_str();
    }
  }
  return nullptr;
}

LPCTSTR CStdStringPtrMap::operator[](int nIndex) const { return GetAt(nIndex); }

namespace {

// Units up to the terminating zero, at most nLength of them when it is not negative.
int TextLength(LPCTSTR pstr, int nLength) {
  int length = 0;
  while ((nLength < 0 || length < nLength) && pstr[length]) ++length;
  return length;
}

}  // namespace

// m_pstr points at the inline buffer while the text fits there and at a heap block otherwise;
// every method that frees text first checks which of the two it is.
CDuiString::CDuiString() : m_pstr(m_szBuffer) { m_szBuffer[0] = 0; }

// A zero ch gives an empty string.
CDuiString::CDuiString(const TCHAR ch) : m_pstr(m_szBuffer) {
  m_szBuffer[0] = ch;
  m_szBuffer[1] = 0;
}

// Delegating to the default constructor first makes m_pstr point at the inline buffer, which
// Assign needs before it decides what to free.
CDuiString::CDuiString(const CDuiString& src) : CDuiString() { Assign(src.m_pstr); }

CDuiString::CDuiString(LPCTSTR lpsz, int nLen) : CDuiString() { Assign(lpsz, nLen); }

CDuiString::~CDuiString() {
  if (m_pstr != m_szBuffer) delete[] m_pstr;
}

void CDuiString::Empty() {
  if (m_pstr != m_szBuffer) delete[] m_pstr;
  m_pstr = m_szBuffer;
  m_szBuffer[0] = 0;
}

// Counts up to the terminator on every call; no length is kept.
int CDuiString::GetLength() const { return static_cast<int>(std::wcslen(m_pstr)); }

bool CDuiString::IsEmpty() const { return m_pstr[0] == 0; }

TCHAR CDuiString::GetAt(int nIndex) const { return m_pstr[nIndex]; }

// Null appends nothing. Text that still fits inline is appended in place, and wmemmove allows pstr
// to lie inside that buffer. Otherwise each append allocates a block of exactly total plus one
// units.
void CDuiString::Append(LPCTSTR pstr) {
  if (!pstr) return;
  const int length = GetLength();
  const int added = TextLength(pstr, -1);
  const int total = length + added;
  if (m_pstr == m_szBuffer && total <= MAX_LOCAL_STRING_LEN) {
    std::wmemmove(m_szBuffer + length, pstr, static_cast<size_t>(added));
    m_szBuffer[total] = 0;
    return;
  }
  // pstr may lie in this string's own text: copy before letting go of it.
  LPTSTR text = new TCHAR[static_cast<size_t>(total) + 1];
  std::wmemcpy(text, m_pstr, static_cast<size_t>(length));
  std::wmemcpy(text + length, pstr, static_cast<size_t>(added));
  text[total] = 0;
  if (m_pstr != m_szBuffer) delete[] m_pstr;
  m_pstr = text;
}

// A null pstr reads as empty, and a negative nLength takes the text up to its terminator:
// Assign("hello", 2) keeps "he". Text of up to MAX_LOCAL_STRING_LEN units goes inline and longer
// text into a new heap block.
void CDuiString::Assign(LPCTSTR pstr, int nLength) {
  if (!pstr) pstr = _T("");
  const int length = TextLength(pstr, nLength);
  LPTSTR text = length <= MAX_LOCAL_STRING_LEN ? m_szBuffer : new TCHAR[static_cast<size_t>(length) + 1];
  std::wmemmove(text, pstr, static_cast<size_t>(length));  // pstr may lie in this string's own text
  text[length] = 0;
  // The old heap block is freed only after the copy, since pstr may point into it.
  if (m_pstr != m_szBuffer && m_pstr != text) delete[] m_pstr;
  m_pstr = text;
}

LPCTSTR CDuiString::GetData() const { return m_pstr; }

void CDuiString::SetAt(int nIndex, TCHAR ch) { m_pstr[nIndex] = ch; }

CDuiString::operator LPCTSTR() const { return m_pstr; }

TCHAR CDuiString::operator[](int nIndex) const { return GetAt(nIndex); }

const CDuiString& CDuiString::operator=(const CDuiString& src) {
  Assign(src.m_pstr);
  return *this;
}

// A zero ch leaves the string empty.
const CDuiString& CDuiString::operator=(const TCHAR ch) {
  const TCHAR text[] = {ch, 0};
  Assign(text);
  return *this;
}

const CDuiString& CDuiString::operator=(LPCTSTR pstr) {
  Assign(pstr);
  return *this;
}

// Both forms of operator+ copy this string and append to the copy, leaving the operands unchanged.
CDuiString CDuiString::operator+(const CDuiString& src) const { return *this + src.GetData(); }

CDuiString CDuiString::operator+(LPCTSTR pstr) const {
  CDuiString sum(*this);
  sum.Append(pstr);
  return sum;
}

const CDuiString& CDuiString::operator+=(const CDuiString& src) {
  Append(src.m_pstr);
  return *this;
}

const CDuiString& CDuiString::operator+=(LPCTSTR pstr) {
  Append(pstr);
  return *this;
}

const CDuiString& CDuiString::operator+=(const TCHAR ch) {
  const TCHAR text[] = {ch, 0};
  Append(text);
  return *this;
}

bool CDuiString::operator==(LPCTSTR str) const { return Compare(str) == 0; }
bool CDuiString::operator!=(LPCTSTR str) const { return Compare(str) != 0; }
bool CDuiString::operator<=(LPCTSTR str) const { return Compare(str) <= 0; }
bool CDuiString::operator<(LPCTSTR str) const { return Compare(str) < 0; }
bool CDuiString::operator>=(LPCTSTR str) const { return Compare(str) >= 0; }
bool CDuiString::operator>(LPCTSTR str) const { return Compare(str) > 0; }

// A null argument compares as empty. The order is that of wcscmp, unit by unit, so unlike SameText
// it is case-sensitive.
int CDuiString::Compare(LPCTSTR pstr) const { return std::wcscmp(m_pstr, pstr ? pstr : _T("")); }

}  // namespace DuiLib
