// Tasks made from closures. Like the platform's header it does not bring in
// base::Bind: a source that binds includes include/base/cef_bind.h itself.
#pragma once

#include "include/base/cef_callback.h"
#include "include/cef_task.h"

CefRefPtr<CefTask> CefCreateClosureTask(const base::Closure& closure);
bool CefPostTask(CefThreadId threadId, const base::Closure& closure);
