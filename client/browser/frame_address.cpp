#include "browser/frame_address.h"

bool IsMainFrameAt(CefRefPtr<CefFrame> frame, const std::string& origin) {
  return frame && frame->IsMain() && !origin.empty() && frame->GetURL().ToString().compare(0, origin.size(), origin) == 0;
}
