/*
 * Exports the installer's calls. Each keeps its arguments, checks the launcher before the client,
 * and pushes one result code. Ending a program escalates from a close request, to terminating
 * main-frame processes, to ending every match by name. It stops as soon as a search no longer
 * finds the program.
 */
#include "KillZelProcess.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include "MainWindows.h"
#include "PluginStack.h"
#include "ProcessesByName.h"
#include "base/common/ProgramNames.h"

HINSTANCE g_hInstance = nullptr;

namespace {

constexpr DWORD kLastCheckPauseMs = 1000;

int Find(const std::wstring& name) { return FindOrKillProcessesByName(name, ProcessAction::kFind); }

#ifndef _WIN32
// The library's load and unload, as the system calls DllMain on Windows.
__attribute__((constructor)) void OnLoad() {
  Dl_info info = {};
  dladdr(reinterpret_cast<void*>(&OnLoad), &info);
  DllMain(static_cast<HINSTANCE>(info.dli_fbase), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void OnUnload() { DllMain(g_hInstance, DLL_PROCESS_DETACH, nullptr); }
#endif

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_hInstance = instance;
  return TRUE;
}

int CloseAndEndProgram(const std::wstring& name) {
  // The close and termination steps' return values are ignored; the search after each step decides
  // whether to go on.
  RequestMainWindowClose(name);
  int result = Find(name);
  if (result != kResultFound) return result;
  TerminateMainWindowProcesses(name);
  result = Find(name);
  if (result != kResultFound) return result;
  result = FindOrKillProcessesByName(name, ProcessAction::kEnd);
  if (result != kResultFound) return result;
  Sleep(kLastCheckPauseMs);
  result = Find(name);
  // A copy still found after the one-second pause becomes -1.
  return result == kResultFound ? kResultStillRunning : result;
}

void FindZelProcess(HWND parent, int string_size, nsis::tchar_t* variables, nsis::stack_t** stacktop,
                    nsis::extra_parameters*) {
  KeepInstallerArguments(parent, string_size, variables, stacktop);
  int result = Find(kLauncherExeName);
  // Only a 603 for the launcher moves on to the client; a found launcher or an error code is
  // pushed as is.
  if (result == kResultNotRunning) result = Find(kClientExeName);
  PushStackInt(result);
}

void KillZelProcess(HWND parent, int string_size, nsis::tchar_t* variables, nsis::stack_t** stacktop,
                    nsis::extra_parameters*) {
  KeepInstallerArguments(parent, string_size, variables, stacktop);
  int result = CloseAndEndProgram(kLauncherExeName);
  // A launcher that stays running or fails to end leaves the client untried.
  if (result == kResultNotRunning) result = CloseAndEndProgram(kClientExeName);
  PushStackInt(result);
}

void PostZelUpdateDoneMessage(HWND parent, int string_size, nsis::tchar_t* variables, nsis::stack_t** stacktop,
                              nsis::extra_parameters*) {
  KeepInstallerArguments(parent, string_size, variables, stacktop);
  for (HWND window : CollectMainWindows()) PostMessageW(window, MSG_UPDATE_DONE, 0, 0);
  PushStackInt(kResultFound);
}
