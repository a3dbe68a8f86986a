// Resource bundle handler; not modelled, the type exists for CefApp.
#pragma once

#include "include/cef_base.h"

class CefResourceBundleHandler : public virtual CefBaseRefCounted {};
