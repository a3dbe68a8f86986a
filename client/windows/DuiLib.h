// DuiLib for the program's windows. UIlib.h includes windowsx.h, whose
// function-like macros (GetNextSibling(hwnd), GetFirstChild(hwnd), ...) break
// CEF's DOM header when it comes after them: it goes first here.
#pragma once

#include "include/cef_dom.h"

#include "UIlib.h"
