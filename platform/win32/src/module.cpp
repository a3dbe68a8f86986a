/*
 * Keeps a process-wide table of modules for the loader calls, keyed by normalised file name, each
 * with exports, hidden flags, a reference count and a made-up handle. GetTable seeds kernel32.dll
 * and ntdll.dll as loaded from the start; RegisterModule adds or extends entries, and the
 * module_internal setters hide whole modules or single exports. GetModuleHandleW, LoadLibraryW,
 * GetProcAddress, FreeLibrary and GetModuleFileNameW read and update the table under its mutex,
 * while a null name or kExecutable stands for the program itself.
 */
#include "win32/module.h"
#include "win32/module_table.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include "internal.h"
#include "win32/version.h"

namespace {

const HMODULE kExecutable = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));

struct Module {
  std::wstring name;
  std::map<std::string, FARPROC> exports;
  std::set<std::string> hidden_exports;
  bool hidden = false;
  bool loaded_at_start = false;
  int references = 0;
  HMODULE handle = nullptr;

  // A hidden module counts as not loaded; otherwise it is loaded from the start or while
  // LoadLibraryW references remain.
  bool Loaded() const { return !hidden && (loaded_at_start || references > 0); }
};

struct Table {
  std::mutex mutex;
  std::map<std::wstring, Module> modules;  // by normalised name
  std::wstring executable_path;
  // Each module gets the next value and the counter steps by 0x10000; e.g. kernel32.dll gets
  // 0x10000000 and ntdll.dll 0x10010000.
  uintptr_t next_handle = 0x10000000;
};

BOOL WINAPI IsWow64Process(HANDLE, PBOOL wow64) {
  const win32::OsIdentity os = win32::os_internal::GetIdentity();
  if (os.wow64_query_fails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *wow64 = os.host_64_bit && !os.process_64_bit;
  return TRUE;
}

Table& GetTable() {
  // The lambda runs once, on the first call, and seeds the table.
  static Table* table = [] {
    auto* t = new Table;
    Module kernel32;
    kernel32.name = L"kernel32.dll";
    kernel32.exports["IsWow64Process"] = win32::ExportOf(&IsWow64Process);
    kernel32.exports["CreateToolhelp32Snapshot"] = win32::ExportOf(&CreateToolhelp32Snapshot);
    kernel32.exports["Process32FirstW"] = win32::ExportOf(&Process32FirstW);
    kernel32.exports["Process32NextW"] = win32::ExportOf(&Process32NextW);
    kernel32.loaded_at_start = true;
    kernel32.handle = reinterpret_cast<HMODULE>(t->next_handle);
    t->next_handle += 0x10000;
    t->modules[kernel32.name] = kernel32;
    Module ntdll;
    ntdll.name = L"ntdll.dll";
    ntdll.exports["NtQuerySystemInformation"] = win32::ExportOf(&NtQuerySystemInformation);
    ntdll.loaded_at_start = true;
    ntdll.handle = reinterpret_cast<HMODULE>(t->next_handle);
    t->next_handle += 0x10000;
    t->modules[ntdll.name] = ntdll;
    return t;
  }();
  return *table;
}

// Last path component, lower case, ".dll" when there is no extension.
std::wstring Normalise(const std::wstring& name) {
  const size_t slash = name.find_last_of(L"/\\");
  std::wstring base = win32::internal::LowerAscii(slash == std::wstring::npos ? name : name.substr(slash + 1));
  // E.g. "C:\\Dir\\KERNEL32" becomes "kernel32.dll"; a name that already has an extension only
  // loses its folder and case.
  if (base.find(L'.') == std::wstring::npos) base += L".dll";
  return base;
}

Module* ByName(Table& table, LPCWSTR name) {
  auto it = table.modules.find(Normalise(name));
  // Hidden modules cannot be found by name.
  return it == table.modules.end() || it->second.hidden ? nullptr : &it->second;
}

Module* ByHandle(Table& table, HMODULE handle) {
  for (auto& [name, module] : table.modules) {
    // Only loaded modules match, so the handle of a module never loaded or fully freed is
    // rejected.
    if (module.handle == handle && module.Loaded()) return &module;
  }
  return nullptr;
}

std::wstring ExecutablePath(const Table& table) {
  // A path set with SetExecutablePath wins; otherwise the /proc/self/exe link is read, using its
  // length because readlink adds no terminator, and an error gives an empty path.
  if (!table.executable_path.empty()) return table.executable_path;
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? win32::internal::FromUtf8(buffer, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

namespace win32 {

void RegisterModule(const std::wstring& name, std::vector<ModuleExport> exports, bool loaded_at_start) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // operator[] creates the entry when new; existing exports stay, same-named ones are replaced,
  // and the handle is kept on re-registration.
  Module& module = table.modules[Normalise(name)];
  module.name = Normalise(name);
  for (auto& e : exports) module.exports[e.name] = e.proc;
  module.loaded_at_start = loaded_at_start;
  if (!module.handle) {
    module.handle = reinterpret_cast<HMODULE>(table.next_handle);
    table.next_handle += 0x10000;
  }
}

namespace module_internal {

void SetModuleHidden(const std::wstring& name, bool hidden) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.modules.find(Normalise(name));
  // Unknown names are ignored.
  if (it != table.modules.end()) it->second.hidden = hidden;
}

void SetExportHidden(const std::wstring& module, const std::string& name, bool hidden) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.modules.find(Normalise(module));
  if (it == table.modules.end()) return;
  if (hidden) {
    it->second.hidden_exports.insert(name);
  } else {
    it->second.hidden_exports.erase(name);
  }
}

void SetExecutablePath(const std::wstring& path) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.executable_path = path;
}

}  // namespace module_internal
}  // namespace win32

HMODULE GetModuleHandleW(LPCWSTR name) {
  // A null name gives the executable's handle without touching the table.
  if (name == nullptr) return kExecutable;
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Module* module = ByName(table, name);
  // A known module that is not loaded fails just as an unknown one does.
  if (!module || !module->Loaded()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return module->handle;
}

HMODULE LoadLibraryW(LPCWSTR name) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Any known, non-hidden module can be loaded; each call adds one reference.
  Module* module = name ? ByName(table, name) : nullptr;
  if (!module) {
    SetLastError(name ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ++module->references;
  return module->handle;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Module* module = ByHandle(table, handle);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Ordinals (values below 0x10000) are not modelled.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000 || module->hidden_exports.count(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  auto it = module->exports.find(name);
  if (it == module->exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

BOOL FreeLibrary(HMODULE handle) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Module* module = ByHandle(table, handle);
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // References never drop below zero, so a module loaded at the start stays loaded after any
  // number of calls.
  if (module->references > 0) --module->references;
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE handle, LPWSTR buffer, DWORD size) {
  std::wstring path;
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (handle == nullptr || handle == kExecutable) {
      path = ExecutablePath(table);
    } else if (Module* module = ByHandle(table, handle)) {
      // Other modules report their normalised name, not a path.
      path = module->name;
    } else {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Fits with the terminator; e.g. a 12-character path and size 13 copies all and returns 12.
  if (path.size() < size) {
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
  }
  // Truncates; e.g. a 12-character path and size 5 copies 4 characters and a terminator and
  // returns 5.
  std::copy_n(path.begin(), size - 1, buffer);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
