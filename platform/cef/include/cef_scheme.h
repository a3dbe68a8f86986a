// Custom scheme registration; not modelled, the type exists for CefApp.
#pragma once

#include "include/cef_base.h"

class CefSchemeRegistrar : public CefBaseScoped {};
