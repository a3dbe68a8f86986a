// Thread checks of the CEF stand-in. Like the platform's, they are debug
// checks: off in builds with NDEBUG unless DCHECK_ALWAYS_ON is defined (the
// sanitizer builds define it), otherwise a call on the wrong thread aborts
// with the place of the check.
#pragma once

#include "include/base/cef_logging.h"
#include "include/cef_task.h"

namespace cef_internal {
void RequireThread(CefThreadId thread, const char* file, int line);
}

#if defined(NDEBUG) && !defined(DCHECK_ALWAYS_ON)
#define CEF_REQUIRE_UI_THREAD() ((void)0)
#define CEF_REQUIRE_IO_THREAD() ((void)0)
#define CEF_REQUIRE_RENDERER_THREAD() ((void)0)
#else
#define CEF_REQUIRE_UI_THREAD() cef_internal::RequireThread(TID_UI, __FILE__, __LINE__)
#define CEF_REQUIRE_IO_THREAD() cef_internal::RequireThread(TID_IO, __FILE__, __LINE__)
#define CEF_REQUIRE_RENDERER_THREAD() cef_internal::RequireThread(TID_RENDERER, __FILE__, __LINE__)
#endif
