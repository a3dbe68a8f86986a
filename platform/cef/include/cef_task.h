// Tasks and thread checks of the CEF stand-in.
//
// The browser process's UI thread is the thread that called CefInitialize;
// its tasks run from the Win32 message queue of that thread in posting
// order, among the other posted messages. The IO "thread" and every render
// process have task queues of their own, also served by that message loop;
// CefCurrentlyOn answers by the queue whose task is running.
#pragma once

#include "include/cef_base.h"

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

bool CefCurrentlyOn(CefThreadId threadId);
// TID_UI and TID_IO in the browser process, TID_RENDERER from inside a
// render process; false for any other thread or before CefInitialize.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
