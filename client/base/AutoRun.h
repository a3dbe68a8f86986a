// Start with Windows, and the launcher path that the installer registers.
#pragma once

#include <string>

// Writes or deletes the current user's Run value "KestrelZel" (the launcher's
// path in double quotes); false when the launcher is missing or the registry fails.
bool SetAutoRun(bool on);
// True while the Run value can be read as a terminated string.
bool IsAutoRunEnabled();
// "ExePath" of "Software\KestrelZel" when it is a REG_SZ; found is 1 then.
void ReadRegisteredExePath(std::wstring& path, int& found);
// The registered launcher path when that file exists; else empty.
std::wstring GetLauncherPath();
