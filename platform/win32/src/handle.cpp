/*
 * Maps handle values to shared KernelObject pointers under one mutex. Insert issues values from a
 * counter stepping by 4. Find returns a shared copy that outlives a concurrent close. Remove hands
 * the table's reference to its caller, and CloseHandle closes a handle by discarding that
 * reference.
 */
#include "handle.h"

#include "win32/file.h"

#include <map>
#include <mutex>

#include "win32/error.h"

namespace win32::handle_internal {
namespace {

struct Table {
  std::mutex mutex;
  std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x1000;
};

Table& GetTable() {
  static Table table;
  return table;
}

}  // namespace

HANDLE Insert(std::shared_ptr<KernelObject> object) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> Find(HANDLE handle) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> Remove(HANDLE handle) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end()) return nullptr;
  // Moved out so the object's destructor can run after the lock is released, once the caller drops
  // it.
  auto object = std::move(it->second);
  table.objects.erase(it);
  return object;
}

}  // namespace win32::handle_internal

BOOL CloseHandle(HANDLE handle) {
  if (!win32::handle_internal::Remove(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
