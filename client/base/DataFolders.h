// The per-user data folder and the paths inside it.
#pragma once

#include <string>

// The local application-data folder joined with "Kestrel/ZEL/", made with every
// missing parent; empty when it cannot be named or made.
std::wstring GetAppDataDir();
// A folder of the data folder, made when missing; no trailing separator.
std::wstring GetDataSubDir(const std::wstring& name);
// "zel.ini" of the data folder (not created here), or empty.
std::wstring GetIniPath();
// "group-task.ini" of the data folder, or empty.
std::wstring GetGroupTaskIniPath();
