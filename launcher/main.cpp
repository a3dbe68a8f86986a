// ZELClient: starts the client of the newest installed version, then ends.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "VersionFolders.h"
#include "base/common/PathUtil.h"
#include "base/common/ProgramNames.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const std::wstring folder = FindNewestVersionFolder(GetModuleDirectory());
  // An empty file name would open the current folder.
  if (!folder.empty()) {
    const std::wstring client = JoinPath(folder, kClientExeName);
    ShellExecuteW(nullptr, L"open", client.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
  }
  return 0;
}

#ifndef _WIN32
// Arguments are not passed on.
int main() {
  wchar_t command_line[] = L"";
  return wWinMain(GetModuleHandleW(nullptr), nullptr, command_line, SW_SHOWDEFAULT);
}
#endif
