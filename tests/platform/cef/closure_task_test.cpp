// include/wrapper/cef_closure_task.h gives tasks from closures but, like the
// platform's header, no binding: after it the names of include/base/cef_bind.h
// are still free, so this file stops compiling once the header pulls that one
// in (a source that calls base::Bind must include cef_bind.h itself).
#include "include/wrapper/cef_closure_task.h"

#include <type_traits>

namespace base {
constexpr int Bind = 0;
constexpr int Unretained = 0;
}  // namespace base

static_assert(base::Bind == 0 && base::Unretained == 0);
static_assert(std::is_same_v<decltype(&CefCreateClosureTask), CefRefPtr<CefTask> (*)(const base::Closure&)>);
