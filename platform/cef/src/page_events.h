// Page and user events that the test driver raises; each is queued on the
// queue where CEF raises it and reaches the browser's client there.
#pragma once

#include <string>

#include "include/internal/cef_types_wrappers.h"

namespace cef_internal {

void ChangeTitle(int browser_id, const std::string& title);
void ConsoleMessage(int browser_id, cef_log_severity_t level, const std::string& message, const std::string& source,
                    int line);
void AutoResize(int browser_id, int width, int height);
void GotFocus(int browser_id);
// A right click: the model holds CEF's items for the flags, the handler may
// change it, and a menu with items is shown (recorded).
void RightClick(int browser_id, int64 frame_id, int flags, int x, int y);
// A command of the menu shown last.
void ChooseMenuCommand(int browser_id, int command_id);
// On the IO queue; the index of the request's record.
int RequestQuota(int browser_id, const std::string& origin, int64 size);
// An address of a scheme the browser does not handle; handed to the
// operating system (recorded) when the handler allows it.
void OpenExternalUrl(int browser_id, const std::string& url);
// window.open(): OnBeforePopup (true cancels) may change the window info
// (by default a top-level window owned by the opener's), client (the
// opener's) and settings; CEF then makes the popup in the opener's render
// process with the opener's request context.
void OpenPopup(int browser_id, const std::string& url, const CefPopupFeatures& features, bool user_gesture);
// window.close(): the close runs as CloseBrowser's.
void PageClosesItself(int browser_id);

}  // namespace cef_internal
