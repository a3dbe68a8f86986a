// Names of the built programs, shared by the client, the launcher and the
// installer plug-in. Programs carry no ".exe" suffix on this platform.
#pragma once

// The launcher, installed one folder above the version folders.
inline constexpr wchar_t kLauncherExeName[] = L"ZELClient";
// The client program inside each version folder.
inline constexpr wchar_t kClientExeName[] = L"Client";
