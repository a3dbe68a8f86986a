// A stand-in program with a main frame (class "KSMainFrameClass") for the
// plug-in's test. "main_frame.exe ROLE" makes a visible frame titled ROLE
// and appends to "frame.record" in its own folder: "ready" once the frame exists,
// "<message> <tick count when it was posted>" for every message from WM_USER
// on, and "closed" when its frame is destroyed. The role "obedient" closes its frame at the
// close request (1999); any other role ignores it. 32767 closes every frame.
// "main_frame.exe post TITLE MESSAGE" posts MESSAGE to the frame of that
// title and ends with 0, or with 1 when there is none.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr wchar_t kClass[] = L"KSMainFrameClass";
constexpr UINT kCloseRequest = 1999;
constexpr UINT kQuit = 32767;

HANDLE g_record = INVALID_HANDLE_VALUE;
bool g_obedient = false;

void Record(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(g_record, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) {
    // The post time, not the time of handling, which a busy machine delays.
    Record(std::to_string(message) + " " + std::to_string(static_cast<DWORD>(GetMessageTime())));
    if (message == kQuit || (message == kCloseRequest && g_obedient)) DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    Record("closed");
    PostQuitMessage(0);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int Post(const wchar_t* title, const wchar_t* message) {
  HWND frame = FindWindowW(kClass, title);
  if (!frame) return 1;
  return PostMessageW(frame, static_cast<UINT>(_wtoi(message)), 0, 0) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"post") return Post(argv[2], argv[3]);
  if (argc != 2) return 2;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 3;
  std::wstring record(path, length);
  record.erase(record.find_last_of(L"\\/") + 1);
  record += L"frame.record";
  g_record = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_record == INVALID_HANDLE_VALUE) return 4;
  g_obedient = std::wstring(argv[1]) == L"obedient";

  WNDCLASSEXW cls = {};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = FrameProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = kClass;
  if (!RegisterClassExW(&cls)) return 5;
  HWND frame = CreateWindowExW(0, kClass, argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, cls.hInstance, nullptr);
  if (!frame) return 6;
  Record("ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  CloseHandle(g_record);
  return 0;
}
