/*
 * Holds the kernel-object handle table under the shared state mutex, and implements waiting and
 * closing on it. WaitForSingleObject looks the object up, checks the wait right, then loops on
 * AcquireLocked. Between tries it sleeps until a state change or the deadline; polled objects are
 * rechecked every 2 ms. WaitForSingleObject and CloseHandle both keep the object in a local
 * declared before the lock, so its destructor runs after the lock is released.
 */
#include "handles.h"

#include <algorithm>
#include <unordered_map>

#include "sync.h"
#include "win32/error.h"
#include "win32/thread.h"

namespace win32::internal {
namespace {

struct HandleTable {
  std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x100;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(StateMutex());
  HandleTable& table = Table();
  HANDLE handle = reinterpret_cast<HANDLE>(table.next);
  table.next += 4;
  table.objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<KernelObject> FindHandleLocked(HANDLE handle) {
  auto it = Table().objects.find(handle);
  return it == Table().objects.end() ? nullptr : it->second;
}

}  // namespace win32::internal

using namespace win32::internal;

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  constexpr auto kPollInterval = std::chrono::milliseconds(2);
  const bool forever = dwMilliseconds == INFINITE;
  // With INFINITE this deadline is computed but never consulted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
  std::shared_ptr<KernelObject> object;  // released after the lock
  StateLock lock(StateMutex());
  object = FindHandleLocked(hHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (!object->MayWaitLocked()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return WAIT_FAILED;
  }
  // The timeout is checked only after a failed acquire, so an object that becomes available by the
  // last check still satisfies the wait.
  while (!object->AcquireLocked()) {
    const auto now = std::chrono::steady_clock::now();
    if (!forever && now >= deadline) return WAIT_TIMEOUT;
    if (object->IsPolled()) {
      // A polled object gets no wake-up, so the sleep is capped at the poll interval, and at the
      // deadline too when there is one.
      WaitForChangeUntil(lock, forever ? now + kPollInterval : std::min(deadline, now + kPollInterval));
    } else if (forever) {
      WaitForChange(lock);
    } else {
      WaitForChangeUntil(lock, deadline);
    }
  }
  return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE hObject) {
  std::shared_ptr<KernelObject> object;  // released after the lock
  std::lock_guard<std::mutex> lock(StateMutex());
  auto it = Table().objects.find(hObject);
  if (it == Table().objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object = std::move(it->second);
  Table().objects.erase(it);
  return TRUE;
}
