// COM initialisation counts per thread.
#include "desktop_state.h"
#include "win32/com.h"

namespace win32::internal {

int& ComCount() {
  thread_local int count = 0;
  return count;
}

}  // namespace win32::internal

HRESULT CoInitialize(LPVOID) {
  win32::internal::Desktop& d = win32::internal::DesktopState();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (FAILED(d.com_failure)) return d.com_failure;
  }
  // A com_failure stored in the desktop state fails the call before anything is counted. Otherwise
  // the first call on a thread gives S_OK and later ones give S_FALSE.
  return ++win32::internal::ComCount() == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  int& count = win32::internal::ComCount();
  // Extra calls leave the count at zero rather than going negative.
  if (count > 0) --count;
}
