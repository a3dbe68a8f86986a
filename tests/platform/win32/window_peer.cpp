// A second program for tests across processes. With a class name it makes a
// top-level window of that class, prints "ready <handle>" and then one line
// "<message> <wParam> <lParam>" for every message from WM_USER on that
// reaches the window; message 0x7FFF ends it with exit code 0, and so does
// the end of its input. With "-" it makes no window, prints "ready" and ends
// with its input.
#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

constexpr UINT kQuit = 0x7FFF;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) {
    std::printf("%u %llu %lld\n", message, static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    std::fflush(stdout);
    if (message == kQuit) DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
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
  if (argc < 2 || argv[1][0] == '-') {
    std::printf("ready\n");
    std::fflush(stdout);
    AwaitEndOfInput();
    return 0;
  }
  wchar_t name[256];
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, name, 256);
  WNDCLASSEXW cls = {};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = PeerProc;
  cls.lpszClassName = name;
  RegisterClassExW(&cls);
  HWND hwnd = CreateWindowExW(0, name, L"peer", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                              nullptr, nullptr, nullptr);
  if (!hwnd) return 2;
  std::printf("ready %llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  std::fflush(stdout);
  std::thread([hwnd] {
    AwaitEndOfInput();
    PostMessageW(hwnd, kQuit, 0, 0);
  }).detach();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
