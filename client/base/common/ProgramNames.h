// Names of the built programs, shared by the client, the launcher and the
// installer plug-in. Programs carry ".exe" on Windows and no suffix on Linux.
#pragma once

#ifdef _WIN32
// The launcher, installed one folder above the version folders.
inline constexpr wchar_t kLauncherExeName[] = L"ZELClient.exe";
// The client program inside each version folder.
inline constexpr wchar_t kClientExeName[] = L"Client.exe";
#else
inline constexpr wchar_t kLauncherExeName[] = L"ZELClient";
inline constexpr wchar_t kClientExeName[] = L"Client";
#endif
