// Resource tables of modules, string loading and icons.
#include "win32/resource.h"

#include <cwctype>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal.h"
#include "resource_state.h"
#include "win32/error.h"
#include "win32/module.h"

namespace win32::internal {
namespace {

// An id or a name; names compare in upper case, "#123" is the id 123.
struct Key {
  WORD id = 0;
  std::wstring name;
  // Orders by id and then by name, so the type can key std::map; named keys all have id 0.
  bool operator<(const Key& other) const { return id != other.id ? id < other.id : name < other.name; }
  bool operator==(const Key& other) const { return id == other.id && name == other.name; }
};

// "#123" gives id 123. Names are upper-cased with towupper, so "icon" and "ICON" are one key.
Key KeyOf(LPCWSTR text) {
  Key key;
  if (IS_INTRESOURCE(text)) {
    key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(text));
    return key;
  }
  if (text[0] == L'#') {
    key.id = static_cast<WORD>(std::wcstoul(text + 1, nullptr, 10));
    return key;
  }
  for (const wchar_t* c = text; *c; ++c) key.name += static_cast<wchar_t>(std::towupper(*c));
  return key;
}

// A null module is the program.
HMODULE Program(HMODULE module) { return module ? module : GetModuleHandleW(nullptr); }

}  // namespace

// Owned through unique_ptr, so its address stays fixed as the map grows. That address is the HRSRC
// handed out. data points at the registering caller's bytes.
struct ResourceRecord {
  HMODULE module;
  Key type;
  Key name;
  const unsigned char* data;
  size_t size;
  std::wstring text;  // RT_STRING entries, decoded
  ResourceChange change = ResourceChange::kNone;  // the test driver's
};

// shared_icons remembers, per record, the one handle that shared loads of that record return.
struct ResourceTables {
  std::mutex mutex;
  std::map<std::pair<HMODULE, std::pair<Key, Key>>, std::unique_ptr<ResourceRecord>> resources;
  std::map<HICON, IconRecord> icons;
  std::map<const ResourceRecord*, HICON> shared_icons;
  uintptr_t next_icon = 0x5000;
};

ResourceTables& Resources() {
  // Handles may outlive main.
  static ResourceTables* tables = new ResourceTables;  // never destroyed: handles may outlive main
  return *tables;
}

// Returns a copy taken under the lock, so callers can read it without holding the mutex.
std::map<HICON, IconRecord> LiveIcons() {
  std::lock_guard<std::mutex> lock(Resources().mutex);
  return Resources().icons;
}

namespace {

// The caller must hold the mutex; hidden records are still returned.
ResourceRecord* FindRecordLocked(HMODULE module, LPCWSTR name, LPCWSTR type) {
  auto& resources = Resources().resources;
  auto it = resources.find({Program(module), {KeyOf(type), KeyOf(name)}});
  return it == resources.end() ? nullptr : it->second.get();
}

// A hidden resource is not there.
ResourceRecord* FindLocked(HMODULE module, LPCWSTR name, LPCWSTR type) {
  ResourceRecord* record = FindRecordLocked(module, name, type);
  // Records marked kEmpty are still found; only their size reads as zero.
  return record && record->change == ResourceChange::kHidden ? nullptr : record;
}

// The bytes a resource has now.
size_t SizeOf(const ResourceRecord& record) { return record.change == ResourceChange::kEmpty ? 0 : record.size; }

// A system icon has no record, so it is never remembered as shared, and each shared load of one
// gets a new handle.
HICON NewIconLocked(const ResourceRecord* record, UINT id, bool shared) {
  ResourceTables& tables = Resources();
  auto icon = reinterpret_cast<HICON>(tables.next_icon);
  tables.next_icon += 4;
  tables.icons[icon] = IconRecord{id, shared};
  if (shared && record) tables.shared_icons[record] = icon;
  return icon;
}

// IDI_APPLICATION to IDI_WINLOGO.
constexpr WORD kFirstSystemIcon = 32512;
constexpr WORD kLastSystemIcon = 32517;

// An icon from a module's RT_GROUP_ICON resource, or a system icon for a null module.
HICON LoadIconResource(HINSTANCE instance, LPCWSTR name, bool shared) {
  ResourceTables& tables = Resources();
  std::lock_guard<std::mutex> lock(tables.mutex);
  // With a module, only its RT_GROUP_ICON resources are searched. System icon ids are accepted
  // only with a null instance.
  const ResourceRecord* record = instance ? FindLocked(instance, name, RT_GROUP_ICON) : nullptr;
  const WORD id = KeyOf(name).id;
  const bool system_icon = !instance && id >= kFirstSystemIcon && id <= kLastSystemIcon;
  if (!record && !system_icon) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (shared) {
    // A repeated shared load of the same resource returns the handle from the first load.
    auto it = tables.shared_icons.find(record);
    if (it != tables.shared_icons.end()) return it->second;
  }
  // A named resource or a system icon records id 0.
  return NewIconLocked(record, record ? record->name.id : 0, shared);
}

}  // namespace

ResourceChange ChangeResource(HMODULE module, LPCWSTR name, LPCWSTR type, ResourceChange change) {
  std::lock_guard<std::mutex> lock(Resources().mutex);
  // Uses the unfiltered lookup so a hidden resource can be found and shown again. The answer is
  // the earlier change, or kMissing when no such record exists.
  ResourceRecord* record = FindRecordLocked(module, name, type);
  if (!record) return ResourceChange::kMissing;
  const ResourceChange before = record->change;
  record->change = change;
  return before;
}

}  // namespace win32::internal

using namespace win32::internal;

namespace win32 {

void RegisterResources(HMODULE module, const ResourceEntry* entries, size_t count) {
  // A null module becomes the program, matching how lookups treat a null module.
  module = Program(module);
  ResourceTables& tables = Resources();
  std::lock_guard<std::mutex> lock(tables.mutex);
  for (size_t i = 0; i < count; ++i) {
    const ResourceEntry& e = entries[i];
    auto record = std::make_unique<ResourceRecord>(
        ResourceRecord{module, KeyOf(e.type), KeyOf(e.name), e.data, e.size, std::wstring()});
    // String entries are decoded once, from UTF-8, at registration; size stays the byte count.
    if (record->type == KeyOf(RT_STRING)) {
      record->text = FromUtf8(reinterpret_cast<const char*>(e.data), e.size);
    }
    auto key = std::make_pair(module, std::make_pair(record->type, record->name));
    // Registering the same module, type and name again replaces the earlier record.
    tables.resources[key] = std::move(record);
  }
}

}  // namespace win32

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  if (!lpName || !lpType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ResourceTables& tables = Resources();
  std::lock_guard<std::mutex> lock(tables.mutex);
  if (ResourceRecord* record = FindLocked(hModule, lpName, lpType)) return reinterpret_cast<HRSRC>(record);
  const HMODULE module = Program(hModule);
  const Key type = KeyOf(lpType);
  bool type_known = false;
  // Tells "no such name" apart from "no such type" by scanning for any visible record of this type
  // in this module.
  for (const auto& [key, record] : tables.resources)
    type_known |= key.first == module && key.second.first == type && record->change != ResourceChange::kHidden;
  SetLastError(type_known ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Returns the registered bytes even for a kEmpty record; only SizeofResource reports zero.
  return const_cast<unsigned char*>(reinterpret_cast<ResourceRecord*>(hResInfo)->data);
}

// The resource handle already is the data pointer.
LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(SizeOf(*reinterpret_cast<ResourceRecord*>(hResInfo)));
}

// Nothing is released; the data belongs to whoever registered it.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int nBufferMax) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ResourceTables& tables = Resources();
  std::lock_guard<std::mutex> lock(tables.mutex);
  // The string id is used as an integer key, so only string records registered under that id
  // match.
  const ResourceRecord* record = FindLocked(hInstance, MAKEINTRESOURCEW(uID), RT_STRING);
  if (!record) {
    if (nBufferMax > 0) lpBuffer[0] = L'\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  static const std::wstring kEmpty;
  const std::wstring& text = record->change == ResourceChange::kEmpty ? kEmpty : record->text;
  // With a zero length, a read-only pointer to the text is written into the buffer and the full
  // length is returned. The pointer lives as long as the record.
  if (nBufferMax == 0) {
    *reinterpret_cast<const wchar_t**>(lpBuffer) = text.c_str();
    return static_cast<int>(text.size());
  }
  // The text is cut to leave room for the NUL: "Hello" with nBufferMax 4 gives "Hel" and returns
  // 3.
  const size_t n = std::min(text.size(), static_cast<size_t>(nBufferMax - 1));
  text.copy(lpBuffer, n);
  lpBuffer[n] = L'\0';
  return static_cast<int>(n);
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) { return LoadIconResource(hInstance, lpIconName, true); }

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int, int, UINT fuLoad) {
  if (type != IMAGE_ICON) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return LoadIconResource(hInst, name, (fuLoad & LR_SHARED) != 0);
}

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  // Only the arrow cursor with a null instance is supported, and it always gets the same handle.
  if (hInstance || KeyOf(lpCursorName).id != KeyOf(IDC_ARROW).id) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x4F00));
}

BOOL DestroyIcon(HICON hIcon) {
  ResourceTables& tables = Resources();
  std::lock_guard<std::mutex> lock(tables.mutex);
  auto it = tables.icons.find(hIcon);
  if (it == tables.icons.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Shared icons stay registered and still report success.
  if (!it->second.shared) tables.icons.erase(it);
  return TRUE;
}
