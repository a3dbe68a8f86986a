// The program's entry on this platform: hands the arguments to wWinMain and
// turns SIGINT and SIGTERM into the quit of the tray's exit entry, since a
// headless run has no tray to click.
#include "base/Logging.h"

#include <pthread.h>
#include <signal.h>
#include <windows.h>

#include <thread>

#include "app/HostWindow.h"
#include "app/WinMain.h"
#include "include/cef_subprocess_standin.h"

namespace {

// The command line after the program's own name.
LPWSTR ArgumentsOf(LPWSTR line) {
  const wchar_t end = *line == L'"' ? L'"' : L' ';
  if (*line == L'"') ++line;
  while (*line && *line != end) ++line;
  if (*line == L'"') ++line;
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// The host window of this process: a child of the main frame.
HWND FindHostWindow() {
  for (HWND frame = FindWindowW(L"KSMainFrameClass", nullptr); frame;
       frame = FindWindowExW(nullptr, frame, L"KSMainFrameClass", nullptr)) {
    if (HWND host = FindWindowExW(frame, nullptr, L"KSWXWindowClass", nullptr)) return host;
  }
  return nullptr;
}

// Takes the blocked signals one by one and asks the host window to close the
// program, as the installer does; during start-up it waits for the window.
void WatchQuitSignals(sigset_t signals) {
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    HWND host = FindHostWindow();
    for (; !host; host = FindHostWindow()) Sleep(100);
    LOG(INFO) << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ": quitting.";
    PostMessageW(host, MSG_CLOSE_REQUEST, 0, 0);
  }
}

}  // namespace

int main() {
  // Blocked before any thread starts, so that only the watcher takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(WatchQuitSignals, signals).detach();
  // Render processes run inside this process here: they get the application
  // that the entry makes for their command line.
  CefSetSubprocessAppFactory(MakeApplication);
  return wWinMain(GetModuleHandleW(nullptr), nullptr, ArgumentsOf(GetCommandLineW()), SW_SHOWDEFAULT);
}
