// CDialogBuilder: turns a DuiLib skin (XML) into controls.
#pragma once

#include "UIControl.h"

namespace DuiLib {

class CPaintManagerUI;

class CDialogBuilder {
 public:
  // xml is skin text (starting with '<') or a resource id of the given type
  // in CPaintManagerUI's module. The "Window" element's attributes and fonts
  // go to the manager; its first control element becomes the returned root
  // (other elements such as images and default attributes are not modelled).
  // Tags that DuiLib does not know go to the callback; a tag that nobody
  // knows is skipped with its children. Null when the skin cannot be read.
  CControlUI* Create(STRINGorID xml, STRINGorID type = (UINT)0, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr);
};

}  // namespace DuiLib
