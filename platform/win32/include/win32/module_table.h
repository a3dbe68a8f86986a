// The stand-in's module table: helper libraries and tests register the DLLs
// that GetModuleHandleW, LoadLibraryW and GetProcAddress find (win32/module.h).
#pragma once

#include <string>
#include <vector>

#include "win32/module.h"

namespace win32 {

struct ModuleExport {
  std::string name;
  FARPROC proc;
};

// Adds a module to the table; a module loaded at start needs no LoadLibraryW.
void RegisterModule(const std::wstring& name, std::vector<ModuleExport> exports, bool loaded_at_start = false);

template <class F>
FARPROC ExportOf(F* function) {
  return reinterpret_cast<FARPROC>(function);
}

}  // namespace win32

namespace win32::module_internal {
// Test hooks: a hidden module or export is missing as if not installed.
void SetModuleHidden(const std::wstring& name, bool hidden);
void SetExportHidden(const std::wstring& module, const std::string& name, bool hidden);
// Path reported for the executable; empty goes back to the real one.
void SetExecutablePath(const std::wstring& path);
}  // namespace win32::module_internal
