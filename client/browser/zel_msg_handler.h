// The workbench page's queries: JSON requests {"type", "values", ...} sent
// through "cefQuery", handed to the workbench window and answered with
// "<type> success.".
#pragma once

#include "browser/ZELDelegate.h"
#include "include/wrapper/cef_message_router.h"

namespace zel {

// A new query handler for the delegate (not owned) that remembers the
// page's online state (1) and bot silence (0) for its whole life; the
// caller owns it.
CefMessageRouterBrowserSide::Handler* CreateHandler(ZELDelegate* delegate);

}  // namespace zel
