// A stand-in "Client.exe" for the launcher's test: appends its own path and
// a line end to the file "record" two folders up (the install folder's
// parent), then ends.
#include <windows.h>

#include <string>

int main() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  std::wstring record(path, length);
  for (int i = 0; i < 3; ++i) record.erase(record.find_last_of(L"\\/"));
  record += L"\\record";
  HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  char utf8[4 * MAX_PATH + 2];
  int size = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), utf8, sizeof utf8 - 2, nullptr, nullptr);
  utf8[size++] = '\n';
  DWORD written = 0;
  WriteFile(file, utf8, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return 0;
}
