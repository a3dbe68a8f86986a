// Browsers of the CEF stand-in. A browser has one object in the browser
// process and one in the render process that shows its pages; both carry
// the same identifier.
#pragma once

#include <vector>

#include "include/cef_base.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  // Unique in the program run, from 1 on.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(int64 identifier) = 0;
  virtual size_t GetFrameCount() = 0;
  virtual void GetFrameIdentifiers(std::vector<int64>& identifiers) = 0;
  // From the browser process only to PID_RENDERER, from a render process
  // only to PID_BROWSER. The message is copied at once and delivered later
  // on the receiving side's queue. False for a wrong target, an invalid
  // message or a browser whose other side is gone.
  virtual bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) = 0;
};
