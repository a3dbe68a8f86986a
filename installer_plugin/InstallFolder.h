// Only programs installed in the installer's $INSTDIR count.
#pragma once

#include <string>

// $INSTDIR of the last call with every link resolved; empty when the
// installer gave no variables, an empty $INSTDIR or one that does not exist.
std::wstring ResolvedInstallFolder();

// Whether the path lies inside the folder: it begins with the folder and a
// separator. Never for an empty folder or path.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// The full path of the process's executable; empty when the process cannot
// be opened for it, or when the path fills the buffer of MAX_PATH characters.
std::wstring GetProcessImagePath(DWORD pid);

// Whether the process's executable lies in the resolved install folder.
bool IsProcessInInstallFolder(DWORD pid);
