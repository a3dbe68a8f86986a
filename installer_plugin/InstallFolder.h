// Only programs installed in the installer's $INSTDIR count.
#pragma once

#include <windows.h>

#include <string>

// Whether paths are compared without regard to letter case: on Windows,
// whose file systems do not tell names apart by case.
#ifdef _WIN32
inline constexpr bool kPathsIgnoreCase = true;
#else
inline constexpr bool kPathsIgnoreCase = false;
#endif

// $INSTDIR of the last call with every link resolved, without the long-path
// prefix; empty when the installer gave no variables, an empty $INSTDIR or
// one that does not exist.
std::wstring ResolvedInstallFolder();

// The path without the long-path prefix: "\\?\C:\x" is "C:\x" and
// "\\?\UNC\server\share" is "\\server\share"; others stay as they are.
std::wstring WithoutLongPathPrefix(const std::wstring& path);

// Whether the path lies inside the folder: it begins with the folder and a
// separator, both taken without the long-path prefix, and letter case told
// apart unless ignoreCase. Never for an empty folder or path.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder, bool ignoreCase = kPathsIgnoreCase);

// The full path of the process's executable; empty when the process cannot
// be opened for it, or when the path fills the buffer of MAX_PATH characters.
std::wstring GetProcessImagePath(DWORD pid);

// Whether the process's executable lies in the resolved install folder.
bool IsProcessInInstallFolder(DWORD pid);
