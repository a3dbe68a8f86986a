// Which page a frame shows; both processes use it to tell their pages apart.
#pragma once

#include <string>

#include "include/cef_frame.h"

// The frame is the main frame and its URL begins with `origin` (bytes of
// the UTF-8 text, at position 0).
bool IsMainFrameAt(CefRefPtr<CefFrame> frame, const std::string& origin);
