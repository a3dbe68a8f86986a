// Path helpers and folder creation, copying and deletion. Paths are native;
// the helpers that split accept both '/' and '\' as separators.
#pragma once

#include <windows.h>

#include <string>

// The text after the last separator; empty without one or when it ends with one.
std::wstring GetLastPathComponent(const std::wstring& path);
// The text up to and including the last separator; empty without one.
std::wstring GetParentDirectory(const std::wstring& path);
// GetParentDirectory of the program's own path; empty when it is too long.
std::wstring GetModuleDirectory();
// Empty for an empty folder; else folder and name with one separator between.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// The parent of path after dropping one trailing separator.
std::wstring GetUpperDirectory(const std::wstring& path);
// name in the folder above the program's folder when it exists there; else empty.
std::wstring FindInExeParentDir(const std::wstring& name);

// Creates every missing folder of path; true when it exists afterwards or
// something already was there.
bool CreateDirectoryRecursive(const std::wstring& path);
// One silent shell copy of from to to; true on success.
bool CopyFolder(const std::wstring& from, const std::wstring& to);
// Deletes the folder's files and, with recursive, its sub-folders, then the
// folder. Names with a leading dot stay; so does a folder that keeps a
// sub-folder. A symbolic link is removed itself, never entered. 0 or a Win32 error.
DWORD DeleteDirectory(const std::wstring& path, bool recursive);
