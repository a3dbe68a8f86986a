// Top-level windows seen across processes. Each process that has top-level
// windows publishes them (handle, class, thread) in a file named by its pid
// and start time in RuntimeFolder("win32-windows") (internal.h), and receives
// messages posted to them by other processes on a Unix datagram socket beside
// that file; a thread of its own posts what arrives into the owner's queue.
// The file is a journal: a line per window that came ("+") or went ("-"),
// appended, and rewritten with only the live windows once most of its lines
// are stale. Readers keep each process's entry parsed, with the file open, and
// read only what was appended since; a file replaced or removed (no links
// left) is read again. Entries of processes that have ended are ignored (and
// removed by the next reader).
#pragma once

#include <string>
#include <vector>

#include "win32/base.h"

namespace win32::internal {

// This process's id, asked of the system once (and again in a forked child).
DWORD OwnProcessId();

// Handles carry the owning process's id in their upper half, so they are
// unique across processes.
HWND NewWindowHandle(uintptr_t serial);
DWORD ProcessOfHandle(HWND hwnd);
bool IsForeignHandle(HWND hwnd);

// Called with the state lock held when a top-level window comes or goes.
void MarkTopLevelChangedLocked(HWND hwnd);
// Writes this process's entry when something changed; called without the lock.
void PublishTopLevelWindows();

struct ForeignWindow {
  HWND hwnd = nullptr;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  std::wstring class_name;
};

// Top-level windows of other live processes, by process id, each in creation order.
std::vector<ForeignWindow> ForeignTopLevelWindows();
// False when the handle names no window of another live process. Only the
// entry of the process that the handle names is looked at.
bool FindForeignWindow(HWND hwnd, ForeignWindow* window);
// Hands the message to the owner's socket; false when the owner cannot be reached.
bool PostToForeignWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32::internal
