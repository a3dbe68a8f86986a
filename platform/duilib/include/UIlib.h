// DuiLib stand-in: XML-skinned windows on the Win32 stand-in. Controls keep
// their state and rectangles; nothing is drawn.
#pragma once

#include <tchar.h>
#include <windows.h>
#include <windowsx.h>

#include "Utils.h"
#include "UIDefine.h"
#include "UIBase.h"
#include "UIControl.h"
#include "UIContainer.h"
#include "UILabel.h"
#include "UIButton.h"
#include "UIGifAnim.h"
#include "UIManager.h"
#include "UIDlgBuilder.h"
#include "WinImplBase.h"
