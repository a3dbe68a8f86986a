// A second program for tests across processes. With a class name it makes a
// top-level window of that class (with a count, that many), prints "ready
// <first handle> <last handle>" and then one line "<message> <wParam>
// <lParam>" for every message from WM_USER on that reaches the first
// window, once the message is handled: 0x7FFE destroys the window wParam
// names, 0x7FFD makes wParam more windows and then destroys them again, and
// 0x7FFF ends it with exit code 0, as does the end of its input. With "-" it
// makes no window, prints "ready" and ends with its input; with "-list" it
// prints a line "<process id> <class>" for each window EnumWindows gives,
// then "end".
#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr UINT kQuit = 0x7FFF;
constexpr UINT kDestroyOne = 0x7FFE;
constexpr UINT kChurn = 0x7FFD;

wchar_t g_class[256];
HWND g_first = nullptr;  // its end ends the program

HWND MakeWindow() {
  return CreateWindowExW(0, g_class, L"peer", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                         nullptr, nullptr, nullptr);
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) {
    if (message == kDestroyOne) DestroyWindow(reinterpret_cast<HWND>(wParam));
    if (message == kChurn) {
      std::vector<HWND> made;
      for (WPARAM i = 0; i < wParam; ++i) made.push_back(MakeWindow());
      for (HWND made_one : made) DestroyWindow(made_one);
    }
    std::printf("%u %llu %lld\n", message, static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    std::fflush(stdout);
    if (message == kQuit) DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY && hwnd == g_first) PostQuitMessage(0);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Reads the input until it ends.
void AwaitEndOfInput() {
  char buffer[64];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "-list") == 0) {
    EnumWindows(
        [](HWND listed, LPARAM) {
          DWORD pid = 0;
          GetWindowThreadProcessId(listed, &pid);
          wchar_t name[256] = {};
          GetClassNameW(listed, name, 256);
          char utf8[1024] = {};
          WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr);
          std::printf("%lu %s\n", static_cast<unsigned long>(pid), utf8);
          return TRUE;
        },
        0);
    std::printf("end\n");
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::printf("ready\n");
    std::fflush(stdout);
    AwaitEndOfInput();
    return 0;
  }
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, g_class, 256);
  const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
  WNDCLASSEXW cls = {};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = PeerProc;
  cls.lpszClassName = g_class;
  RegisterClassExW(&cls);
  const HWND hwnd = g_first = MakeWindow();
  if (!hwnd) return 2;
  HWND last = hwnd;
  for (long i = 1; i < count; ++i) {
    last = MakeWindow();
    if (!last) return 2;
  }
  std::printf("ready %llx %llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)),
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(last)));
  std::fflush(stdout);
  std::thread([hwnd] {
    AwaitEndOfInput();
    PostMessageW(hwnd, kQuit, 0, 0);
  }).detach();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
