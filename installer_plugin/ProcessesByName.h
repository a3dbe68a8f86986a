// Running programs found and ended by their executable's file name.
#pragma once

#include <string>

// Result codes pushed to the installer.
enum PluginResult {
  kResultFound = 0,          // found (find); every match ended (end)
  kResultNoneEnded = 601,    // matches, none of which could be ended
  kResultEndFailed = 602,    // ending failed after one was ended, or a main frame's process
  kResultNotRunning = 603,   // no match
  kResultUnknownOs = 604,
  kResultUnknownPlatform = 605,
  kResultNoNtdll = 606,
  kResultNoQuery = 607,
  kResultListUnreadable = 608,
  kResultStillRunning = -1,  // a copy runs after every step of KillZelProcess
};

enum class ProcessAction { kFind = 0, kEnd = 1 };

// Walks the running processes whose executable has the file name (without
// regard to case) and lies in the install folder: finds the first, or ends
// each. One of the result codes above.
int FindOrKillProcessesByName(const std::wstring& name, ProcessAction action);
