// Atom tables: the global one (GlobalAddAtomW) and the user one that window
// classes and registered messages share.
#include <cwchar>
#include <unordered_map>
#include <vector>

#include "win32/error.h"
#include "windowing.h"

namespace win32::internal {
namespace {

// Atoms count up from 0xC000, and with 0x4000 slots the highest one is 0xFFFF.
constexpr ATOM kFirstAtom = 0xC000;
constexpr size_t kAtomCount = 0x4000;
constexpr size_t kMaxNameLength = 255;

class AtomTable {
 public:
  // A name already present, matched after FoldCase, gets one more reference and keeps its atom. A
  // new name takes the lowest free slot. Example: "A" gets 0xC000 and "b" gets 0xC001; after
  // 0xC000 is deleted, the next new name gets 0xC000 again.
  ATOM Add(const wchar_t* name) {
    if (!ValidName(name)) return 0;
    std::wstring key = FoldCase(name);
    auto it = atoms_.find(key);
    if (it != atoms_.end()) {
      ++refs_[it->second - kFirstAtom];
      return it->second;
    }
    size_t slot = 0;
    while (slot < refs_.size() && refs_[slot] > 0) ++slot;
    if (slot == kAtomCount) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    if (slot == refs_.size()) refs_.push_back(0);
    refs_[slot] = 1;
    const ATOM atom = static_cast<ATOM>(kFirstAtom + slot);
    atoms_.emplace(std::move(key), atom);
    return atom;
  }

  // Looks the name up without adding a reference.
  ATOM Find(const wchar_t* name) const {
    if (!ValidName(name)) return 0;
    auto it = atoms_.find(FoldCase(name));
    if (it == atoms_.end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    return it->second;
  }

  // The last reference removes the atom.
  bool Delete(ATOM atom) {
    if (atom < kFirstAtom || static_cast<size_t>(atom - kFirstAtom) >= refs_.size() || refs_[atom - kFirstAtom] == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (--refs_[atom - kFirstAtom] == 0) {
      // atoms_ is keyed by name, so the atom's entry can only be found by a linear search.
      for (auto it = atoms_.begin(); it != atoms_.end(); ++it) {
        if (it->second == atom) {
          atoms_.erase(it);
          break;
        }
      }
    }
    return true;
  }

 private:
  static bool ValidName(const wchar_t* name) {
    if (!name || !*name || std::wcslen(name) > kMaxNameLength) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    return true;
  }

  std::unordered_map<std::wstring, ATOM> atoms_;
  std::vector<int> refs_;  // per atom, from kFirstAtom on; 0 is a free slot
};

AtomTable& UserAtoms() {
  // Allocated on first use and never deleted.
  static AtomTable* table = new AtomTable;
  return *table;
}

AtomTable& GlobalAtoms() {
  static AtomTable* table = new AtomTable;
  return *table;
}

}  // namespace

// Callers in this file take StateMutex before the call. Both tables are reached only under that
// lock.
ATOM AddUserAtomLocked(const wchar_t* name) { return UserAtoms().Add(name); }

}  // namespace win32::internal

using namespace win32::internal;

// Registered messages share the user atom table, so the same name, in any case, gives the same
// number each time. An empty, null or too-long name gives 0.
UINT RegisterWindowMessageW(LPCWSTR lpString) {
  std::lock_guard<std::mutex> lock(StateMutex());
  return AddUserAtomLocked(lpString);
}

ATOM GlobalAddAtomW(LPCWSTR lpString) {
  std::lock_guard<std::mutex> lock(StateMutex());
  return GlobalAtoms().Add(lpString);
}

ATOM GlobalDeleteAtom(ATOM nAtom) {
  std::lock_guard<std::mutex> lock(StateMutex());
  // The result is inverted: 0 means the reference was dropped, and the atom itself is returned on
  // failure.
  return GlobalAtoms().Delete(nAtom) ? 0 : nAtom;
}

ATOM GlobalFindAtomW(LPCWSTR lpString) {
  std::lock_guard<std::mutex> lock(StateMutex());
  return GlobalAtoms().Find(lpString);
}
