// Which page a frame shows; both processes use it to tell their pages apart.
#pragma once

#include <string>

#include "include/cef_frame.h"

// `url` and `origin` are "http" or "https" addresses with the same scheme,
// host and port (a missing port is the scheme's default, 80 or 443; scheme
// and host compare without regard to case). An address with user
// information ("user@host"), without a host or of another scheme matches
// nothing.
bool IsSameWebOrigin(const std::string& url, const std::string& origin);

// The frame is the main frame and its URL has the origin of `origin`.
bool IsMainFrameAt(CefRefPtr<CefFrame> frame, const std::string& origin);
