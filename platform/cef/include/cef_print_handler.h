// Print handler; not modelled, the type exists for CefBrowserProcessHandler.
#pragma once

#include "include/cef_base.h"

class CefPrintHandler : public virtual CefBaseRefCounted {};
